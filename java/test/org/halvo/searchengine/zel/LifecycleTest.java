package org.halvo.searchengine.zel;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Starting and stopping the engine. */
class LifecycleTest {
  private final MemRuzServer engine = new MemRuzServer();

  @TempDir Path registry;

  @Test
  void startWithRegistryThenStop() {
    assertEquals(Boolean.TRUE, engine.start(new String[] {"zel", "-r", registry.toString()}));
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    assertEquals(Boolean.TRUE, engine.stop());
    // The engine can be started again after stop.
    assertEquals(Boolean.TRUE, engine.start(new String[] {"zel", "-r", registry.toString()}));
    assertEquals(Boolean.TRUE, engine.stop());
  }

  @Test
  void startWithoutArgumentsUsesDefaults() {
    assertEquals(Boolean.TRUE, engine.start(new String[0]));
    assertEquals(Boolean.TRUE, engine.start(null));
  }

  @Test
  void startRefusesNullArgument() {
    assertNull(engine.start(new String[] {"zel", "-r", null}));
    assertEquals(MemRuzServer.CL_INTERNAL_ERROR, engine.getErrorCode());
    assertTrue(
        engine.getLastRuzError().contains("argument 2"),
        "message names the argument: " + engine.getLastRuzError());
  }

  @Test
  void badOptionsMakeStartFailWithoutEndingTheJvm() {
    // A stand-alone program would print its usage and exit here.
    assertEquals(Boolean.FALSE, engine.start(new String[] {"zel", "-d", "NoSuchMode"}));
    assertEquals(MemRuzServer.CL_INTERNAL_ERROR, engine.getErrorCode());
    assertEquals("Couldn't initialise ZEL engine.", engine.getLastRuzError());
    assertEquals(Boolean.FALSE, engine.start(new String[] {"zel", "-h"}));
    assertEquals(Boolean.TRUE, engine.start(new String[] {"zel", "-r", registry.toString()}));
  }
}
