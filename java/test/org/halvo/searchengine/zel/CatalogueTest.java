package org.halvo.searchengine.zel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.util.Arrays;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The corpus catalogue on the test corpora (tests/data) and the Java test corpus SYMBOLS. */
class CatalogueTest {
  static final String REGISTRY = System.getProperty("zel.test.registry");

  private final MemRuzServer engine = new MemRuzServer();

  @BeforeEach
  void start() {
    assertEquals(Boolean.TRUE, engine.start(new String[] {"zel", "-r", REGISTRY}));
  }

  @AfterEach
  void stop() {
    engine.stop();
  }

  @Test
  void listsEveryRegisteredCorpusOnce() {
    String[] corpora = engine.listCorpora();
    Arrays.sort(corpora);
    assertArrayEquals(
        new String[] {
          "LATIN", "MINI", "MINI_C", "MINI_Z", "PAR_DE", "PAR_EN", "RAND", "RAND_Z", "SYMBOLS", "UD"
        },
        corpora);
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
  }

  @Test
  void fullNamesAndCharsets() {
    assertEquals("Mini test corpus", engine.corpusFullName("MINI"));
    assertEquals("Symbols outside the BMP", engine.corpusFullName("SYMBOLS"));
    assertEquals("utf8", engine.corpusCharset("MINI"));
    assertEquals("latin1", engine.corpusCharset("LATIN"));
    assertEquals(0, engine.corpusProperties("MINI").length);
    for (String unknown : new String[] {"NOSUCH", "mini", "", "MINI:Last"}) {
      assertNull(engine.corpusFullName(unknown), unknown);
      assertEquals(MemRuzServer.ZEL_NO_SUCH_CORPUS, engine.getErrorCode(), unknown);
      assertNull(engine.corpusCharset(unknown), unknown);
      assertEquals(MemRuzServer.ZEL_NO_SUCH_CORPUS, engine.getErrorCode(), unknown);
    }
  }

  @Test
  void attributesOfEachKindInDeclarationOrder() {
    assertArrayEquals(
        new String[] {"word", "lemma", "pos"}, engine.corpusPositionalAttributes("MINI"));
    assertArrayEquals(
        new String[] {"text", "text_id", "text_lang", "p", "s", "s_id"},
        engine.corpusStructuralAttributes("MINI"));
    assertArrayEquals(new String[0], engine.corpusAlignementAttributes("MINI"));
    assertArrayEquals(new String[] {"par_de"}, engine.corpusAlignementAttributes("PAR_EN"));
    assertArrayEquals(
        engine.corpusStructuralAttributes("UD"),
        engine.getAttributes("UD", MemRuzServer.STRUCTURAL));
    // Without the trace any other type is merely a type no attribute has.
    assertArrayEquals(new String[0], engine.getAttributes("MINI", 3));
    assertNull(engine.getAttributes("NOSUCH", MemRuzServer.POSITIONAL));
    assertEquals(MemRuzServer.ZEL_NO_SUCH_CORPUS, engine.getErrorCode());
  }

  @Test
  void unknownAttributeTypeIsAnErrorWhileTracing() {
    assertEquals(
        Boolean.TRUE, engine.start(new String[] {"zel", "-d", "ServerDebug", "-r", REGISTRY}));
    assertNull(engine.getAttributes("MINI", 3));
    assertEquals(MemRuzServer.CL_WRONG_ATTRIBUTE_TYPE, engine.getErrorCode());
    assertArrayEquals(new String[] {"par_de"}, engine.getAttributes("PAR_EN", 4));
  }

  @Test
  void sizesAndAnnotations() {
    assertEquals(23, engine.attributeSize("MINI.word"));
    assertEquals(4, engine.attributeSize("MINI.s")); // positional lookup fails first
    assertEquals(4, engine.attributeSize("MINI.s")); // and then finds the wrong type
    assertEquals(3, engine.attributeSize("PAR_EN.par_de"));
    assertNull(engine.attributeSize("MINI.nosuch"));
    assertEquals(MemRuzServer.CL_NO_SUCH_ATTRIBUTE, engine.getErrorCode());
    assertEquals(17, engine.lexiconSize("MINI.word"));
    assertEquals(Boolean.TRUE, engine.corpusStructuralAttributeHasValues("MINI.s_id"));
    assertEquals(Boolean.FALSE, engine.corpusStructuralAttributeHasValues("MINI.s"));
    assertNull(engine.corpusStructuralAttributeHasValues("MINI.word"));
    assertEquals(MemRuzServer.CL_WRONG_ATTRIBUTE_TYPE, engine.getErrorCode());
  }

  @Test
  void notImplementedCalls() {
    assertNull(engine.corpusInfo("MINI"));
    assertEquals(MemRuzServer.ZEL_NOT_IMPLEMENTED, engine.getErrorCode());
    assertNull(engine.dropAttribute("MINI.word"));
    assertEquals(MemRuzServer.ZEL_NOT_IMPLEMENTED, engine.getErrorCode());
  }

  @Test
  void stopAndDisconnectEmptyTheList() {
    engine.stop();
    assertEquals(0, engine.listCorpora().length);
    assertNull(engine.corpusFullName("MINI"));
    start();
    assertEquals(10, engine.listCorpora().length);
    engine.disconnect();
    assertEquals(0, engine.listCorpora().length);
  }
}
