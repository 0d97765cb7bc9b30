package org.halvo.searchengine.zel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.util.stream.IntStream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Attribute access on the test corpora: MINI in its three storage forms (plain, compressed beside
 * plain, compressed only), LATIN (ISO-8859-1), PAR_EN with its alignment, and SYMBOLS (words
 * outside the Basic Multilingual Plane; a token between its two sentences).
 */
class AttributeCallsTest {
  private static final MemRuzServer engine = new MemRuzServer();
  private static final int NO_STRUCTURE = -8;
  private static final int POSITION_OUT_OF_RANGE = -4;

  @BeforeAll
  static void start() {
    assertEquals(
        Boolean.TRUE, engine.start(new String[] {"zel", "-r", CatalogueTest.REGISTRY}));
  }

  @AfterAll
  static void stop() {
    engine.stop();
  }

  private static int id(String attribute, String word) {
    return engine.str2Id(attribute, new String[] {word})[0];
  }

  @ParameterizedTest
  @ValueSource(strings = {"MINI", "MINI_C", "MINI_Z"})
  void tokensAndIdsInEveryStorageForm(String corpus) {
    String word = corpus + ".word";
    int[] positions = {0, 1, 5, 8, 9, 19, -1, 23};
    assertArrayEquals(
        new String[] {"The", "café", "Zoë", "crème", "brûlée", "café", null, null},
        engine.cpos2Str(word, positions));
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    int[] ids = engine.cpos2Id(word, positions);
    assertEquals(ids[1], ids[5]);
    assertEquals(POSITION_OUT_OF_RANGE, ids[6]);
    assertEquals(POSITION_OUT_OF_RANGE, ids[7]);
    assertArrayEquals(
        new int[] {ids[0], ids[1], ids[2], -1},
        engine.str2Id(word, new String[] {"The", "café", "Zoë", "cafe"}));
    assertArrayEquals(
        new String[] {"café", null}, engine.id2Str(word, new int[] {ids[1], 17}));
    assertArrayEquals(new int[] {2, 4, 0, 0}, engine.id2Freq(word, new int[] {ids[1], id(word, "."), 17, -1}));
    assertArrayEquals(new int[] {1, 19}, engine.id2Cpos(word, ids[1]));
    assertArrayEquals(new int[0], engine.id2Cpos(word, 17));
    assertArrayEquals(
        new int[] {0, 1, 13, 19}, engine.idList2Cpos(word, new int[] {ids[1], ids[0]}));
  }

  @Test
  void latin1StringsAreConvertedBothWays() {
    assertArrayEquals(
        new String[] {"Grüße", "Köln", "Bär", "schläft"},
        engine.cpos2Str("LATIN.word", new int[] {0, 2, 5, 6}));
    int koeln = id("LATIN.word", "Köln");
    assertArrayEquals(new int[] {2}, engine.id2Cpos("LATIN.word", koeln));
    assertArrayEquals(new int[] {koeln}, engine.regex2Id("LATIN.word", "K.ln"));
    // A character Latin-1 lacks is in no Latin-1 lexicon.
    assertEquals(-1, id("LATIN.word", "K€ln"));
  }

  @Test
  void charactersOutsideTheBasicPlane() {
    String word = "SYMBOLS.word";
    String[] tokens = engine.cpos2Str(word, IntStream.range(0, 9).toArray());
    assertArrayEquals(
        new String[] {"Ein", "\uD834\uDD1E", "ist", "\uD83D\uDE00", "|", "Zoë", "sieht", "\uD840\uDC0B", "."},
        tokens);
    assertEquals(2, tokens[1].length()); // one code point, two UTF-16 units
    assertArrayEquals(new int[] {3}, engine.id2Cpos(word, id(word, "😀")));
    // "." is one character, so it matches the single-character words.
    String[] single = engine.id2Str(word, engine.regex2Id(word, "."));
    java.util.Arrays.sort(single);
    assertArrayEquals(new String[] {".", "|", "\uD834\uDD1E", "\uD83D\uDE00", "\uD840\uDC0B"}, single);
    // An unpaired surrogate has no UTF-8 form.
    assertEquals(-1, id(word, "\uD83D"));
  }

  @Test
  void regionsAndAnnotations() {
    assertArrayEquals(
        new int[] {0, 1, 3, NO_STRUCTURE},
        engine.cpos2Struc("MINI.s", new int[] {0, 7, 22, 23}));
    assertArrayEquals(new int[] {5, 13}, engine.cpos2LBound("MINI.s", new int[] {7, 13}));
    assertArrayEquals(new int[] {12, 17}, engine.cpos2RBound("MINI.s", new int[] {7, 13}));
    // Position 4 of SYMBOLS lies between its two sentences.
    assertArrayEquals(
        new int[] {0, NO_STRUCTURE, 5}, engine.cpos2LBound("SYMBOLS.s", new int[] {3, 4, 8}));
    assertArrayEquals(
        new int[] {3, NO_STRUCTURE, 8}, engine.cpos2RBound("SYMBOLS.s", new int[] {3, 4, 8}));
    assertArrayEquals(
        new String[] {"s1", "s4", null}, engine.struc2Str("MINI.s_id", new int[] {0, 3, 4}));
    assertArrayEquals(new String[] {"en", "fr"}, engine.struc2Str("MINI.text_lang", new int[] {0, 1}));
    assertArrayEquals(new int[] {5, 12}, engine.struc2Cpos("MINI.s", 1));
    assertNull(engine.struc2Cpos("MINI.s", 4));
    assertEquals(MemRuzServer.CL_OUT_OF_RANGE, engine.getErrorCode());
  }

  @Test
  void alignedRegions() {
    String alignment = "PAR_EN.par_de";
    int[] beads = engine.cpos2Alg(alignment, new int[] {0, 4, 10, 11});
    assertArrayEquals(new int[] {0, 1, 2}, java.util.Arrays.copyOf(beads, 3));
    assertFalse(beads[3] >= 0, "position 11 is outside the corpus");
    assertArrayEquals(new int[] {3, 7, 3, 7}, engine.alg2Cpos(alignment, 1));
    assertNull(engine.alg2Cpos(alignment, 3));
    assertEquals(MemRuzServer.CL_OUT_OF_RANGE, engine.getErrorCode());
    assertArrayEquals(
        new String[] {"Der", "Zug"}, engine.cpos2Str("PAR_DE.word", new int[] {3, 4}));
  }

  @Test
  void badRegularExpressionIsReported() {
    assertArrayEquals(new int[0], engine.regex2Id("MINI.word", "caf("));
    assertEquals(MemRuzServer.CL_REGEX_ERROR, engine.getErrorCode());
    assertFalse(engine.getLastRuzError().isEmpty());
    assertArrayEquals(new int[0], engine.regex2Id("MINI.word", "nothing.*matches"));
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    assertArrayEquals(new int[] {id("MINI.word", "café")}, engine.regex2Id("MINI.word", "caf."));
  }

  @Test
  void lookupFailuresGiveNullAndTheirCode() {
    Object[][] cases = {
      {"mini.word", MemRuzServer.CL_NO_SUCH_ATTRIBUTE},
      {"MINI", MemRuzServer.CL_NO_SUCH_ATTRIBUTE},
      {"MINI.nosuch", MemRuzServer.CL_NO_SUCH_ATTRIBUTE},
      {"NOSUCH.word", MemRuzServer.ZEL_NO_SUCH_CORPUS},
      {"MINI.text", MemRuzServer.CL_NO_SUCH_ATTRIBUTE}, // structural, not yet opened
    };
    for (Object[] c : cases) {
      assertNull(engine.cpos2Str((String) c[0], new int[] {0}), (String) c[0]);
      assertEquals(c[1], engine.getErrorCode(), (String) c[0]);
    }
    assertArrayEquals(new int[] {0}, engine.cpos2Struc("MINI.text", new int[] {0}));
    assertNull(engine.cpos2Id("MINI.text", new int[] {0}));
    assertEquals(MemRuzServer.CL_WRONG_ATTRIBUTE_TYPE, engine.getErrorCode());
    assertNull(engine.cpos2Id("MINI.word", null));
    assertEquals(MemRuzServer.CL_INTERNAL_ERROR, engine.getErrorCode());
  }

  @Test
  void longArraysFitTheLocalReferenceTable() {
    int[] positions = IntStream.range(0, 200_000).map(i -> i % 23).toArray();
    String[] words = engine.cpos2Str("MINI_C.word", positions);
    assertEquals(200_000, words.length);
    assertEquals("café", words[23 * 1000 + 19]);
  }
}
