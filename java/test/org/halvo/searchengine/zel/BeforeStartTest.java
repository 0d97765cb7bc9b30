package org.halvo.searchengine.zel;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

/** Calls made before start: the engine answers them and the JVM lives on. Own JVM per class. */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class BeforeStartTest {
  private final MemRuzServer engine = new MemRuzServer();

  @Test
  @Order(1)
  void initialErrorState() {
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    assertEquals(257, engine.getErrorCode());
    assertEquals("No error.", engine.getLastZELError());
    assertEquals("No error.", engine.getLastRuzError());
  }

  @Test
  @Order(2)
  void lifecycleCallsBeforeStartSucceedAndChangeNothing() {
    assertEquals(Boolean.TRUE, engine.connect(new String[] {"localhost"}));
    assertEquals(Boolean.TRUE, engine.connect(null));
    assertEquals(Boolean.TRUE, engine.reconnect());
    assertEquals(Boolean.TRUE, engine.disconnect());
    assertEquals(Boolean.TRUE, engine.stop());
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    assertEquals("No error.", engine.getLastRuzError());
  }
}
