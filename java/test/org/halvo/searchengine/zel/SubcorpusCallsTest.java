package org.halvo.searchengine.zel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Reading and dropping subcorpora, made without queries as saved subcorpus files ({@link
 * SubcorpusFiles}) of MINI (UTF-8: 0 The, 1 café, ... 10 &amp;, 11 tea, ... 17 ., 18 Le, 19 café)
 * and LATIN (Latin-1: 4 Der, 5 Bär, 6 schläft).
 */
class SubcorpusCallsTest {
  private static final MemRuzServer engine = new MemRuzServer();
  private static final byte MATCH = MemRuzServer.FIELD_MATCH;
  private static final byte MATCHEND = MemRuzServer.FIELD_MATCHEND;
  private static final byte TARGET = MemRuzServer.FIELD_TARGET;
  private static final byte KEYWORD = MemRuzServer.FIELD_KEYWORD;
  private static final byte INVALID = 5;

  @TempDir static Path local;

  @BeforeAll
  static void start() throws IOException {
    int[][] nouns = {{0, 1}, {10, 11}, {18, 19}};
    SubcorpusFiles.write(local, "MINI", "Nouns", nouns, new int[] {2, -1, 17}, null);
    SubcorpusFiles.write(local, "MINI", "Doomed", nouns, null, null);
    SubcorpusFiles.write(local, "MINI", "Empty", new int[0][], null, null);
    SubcorpusFiles.write(local, "LATIN", "Bear", new int[][] {{4, 5}}, null, new int[] {5});
    assertEquals(
        Boolean.TRUE,
        engine.start(new String[] {"zel", "-r", CatalogueTest.REGISTRY, "-l", local.toString()}));
  }

  @AfterAll
  static void stop() {
    engine.stop();
  }

  private void assertFails(Object result, int code, String what) {
    assertNull(result, what);
    assertEquals(code, engine.getErrorCode(), what);
  }

  @Test
  void sizesAndFieldsOfEachSubcorpus() {
    Object[][] cases = {
      // subcorpus, size, has target, has keyword
      {"MINI:Nouns", 3, true, false},
      {"MINI:Empty", 0, false, false},
      {"LATIN:Bear", 1, false, true},
      {"MINI", 1, false, false}, // a corpus is one match: all of it
    };
    for (Object[] c : cases) {
      String sub = (String) c[0];
      assertEquals(c[1], engine.subCorpusSize(sub), sub);
      assertEquals(MemRuzServer.OK, engine.getErrorCode(), sub);
      assertEquals(Boolean.TRUE, engine.subCorpusHasField(sub, MATCH), sub);
      assertEquals(Boolean.TRUE, engine.subCorpusHasField(sub, MATCHEND), sub);
      assertEquals(c[2], engine.subCorpusHasField(sub, TARGET), sub);
      assertEquals(c[3], engine.subCorpusHasField(sub, KEYWORD), sub);
    }
    for (String unknown : new String[] {"MINI:Nosuch", "MINI:nouns", "NOSUCH:Nouns", "", null}) {
      assertFails(engine.subCorpusSize(unknown), MemRuzServer.ZEL_NO_SUCH_CORPUS, unknown);
      // The subcorpus is looked for before the field is checked.
      assertFails(
          engine.subCorpusHasField(unknown, INVALID), MemRuzServer.ZEL_NO_SUCH_CORPUS, unknown);
    }
    assertFails(
        engine.subCorpusHasField("MINI:Nouns", INVALID), MemRuzServer.ZEL_INVALID_FIELD, "field");
  }

  @Test
  void dumpsEachFieldInRangeOrder() {
    assertArrayEquals(new int[] {0, 10, 18}, engine.dumpSubCorpus("MINI:Nouns", MATCH, 0, 2));
    assertArrayEquals(new int[] {1, 11, 19}, engine.dumpSubCorpus("MINI:Nouns", MATCHEND, 0, 2));
    assertArrayEquals(new int[] {-1, 17}, engine.dumpSubCorpus("MINI:Nouns", TARGET, 1, 2));
    assertArrayEquals(new int[] {-1}, engine.dumpSubCorpus("MINI:Nouns", KEYWORD, 1, 1));
    assertArrayEquals(new int[] {5}, engine.dumpSubCorpus("LATIN:Bear", KEYWORD, 0, 0));
    assertArrayEquals(new int[] {-1}, engine.dumpSubCorpus("LATIN:Bear", TARGET, 0, 0));
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    // The positions are those of the corpus: the words there are the matched ones.
    int[] ends = engine.dumpSubCorpus("LATIN:Bear", MATCHEND, 0, 0);
    assertArrayEquals(new String[] {"Bär"}, engine.cpos2Str("LATIN.word", ends));
  }

  @Test
  void dumpRefusesLinesOutsideTheSubcorpus() {
    int outside = MemRuzServer.ZEL_OUT_OF_RANGE;
    int[][] lines = {{-1, 0}, {2, 1}, {0, 3}, {3, 3}};
    for (int[] l : lines) {
      String what = Arrays.toString(l);
      assertFails(engine.dumpSubCorpus("MINI:Nouns", MATCH, l[0], l[1]), outside, what);
    }
    assertFails(engine.dumpSubCorpus("MINI:Empty", MATCH, 0, 0), outside, "empty");
    assertFails(
        engine.dumpSubCorpus("MINI:Nosuch", INVALID, 9, 0), MemRuzServer.ZEL_NO_SUCH_CORPUS, "sub");
    assertFails(
        engine.dumpSubCorpus("MINI:Nouns", INVALID, 9, 0), MemRuzServer.ZEL_INVALID_FIELD, "field");
  }

  @Test
  void listsTheSubcorporaInMemory() {
    assertEquals(1, engine.subCorpusSize("LATIN:Bear"));
    assertEquals(List.of("Bear"), List.of(engine.listSubcorpora("LATIN")));
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    // A saved subcorpus is listed once it has been read.
    assertEquals(3, engine.subCorpusSize("MINI:Nouns"));
    assertTrue(List.of(engine.listSubcorpora("MINI")).contains("Nouns"));
    assertEquals(0, engine.listSubcorpora("PAR_EN").length);
    for (String malformed : new String[] {"mini", "MINI:Nouns", "", null}) {
      assertFails(engine.listSubcorpora(malformed), MemRuzServer.SYNTAX_ERROR, malformed);
    }
    assertFails(engine.listSubcorpora("NOSUCH"), MemRuzServer.ZEL_NO_SUCH_CORPUS, "NOSUCH");
  }

  @Test
  void dropSubCorpusRemovesOnlyNamedSubcorpora() {
    assertEquals(3, engine.subCorpusSize("MINI:Doomed"));
    assertEquals(Boolean.TRUE, engine.dropSubCorpus("MINI:Doomed"));
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    assertFails(engine.subCorpusSize("MINI:Doomed"), MemRuzServer.ZEL_NO_SUCH_CORPUS, "dropped");
    assertFails(engine.dropSubCorpus("MINI:Doomed"), MemRuzServer.ZEL_NO_SUCH_CORPUS, "again");
    for (String malformed : new String[] {"MINI", "MINI:doomed", "mini:Doomed", null}) {
      assertFails(engine.dropSubCorpus(malformed), MemRuzServer.SYNTAX_ERROR, malformed);
    }
    assertEquals(1, engine.subCorpusSize("MINI"));
    assertEquals(1, engine.subCorpusSize("LATIN:Bear"));
  }

  @Test
  void dropCorpusOnlyTellsWhetherTheCorpusExists() {
    for (String corpus : new String[] {"MINI", "LATIN"}) {
      assertEquals(Boolean.TRUE, engine.dropCorpus(corpus), corpus);
      assertEquals(MemRuzServer.OK, engine.getErrorCode(), corpus);
    }
    assertTrue(List.of(engine.listCorpora()).contains("MINI"));
    assertEquals(23, engine.attributeSize("MINI.word"));
    assertArrayEquals(new String[] {"Bär"}, engine.cpos2Str("LATIN.word", new int[] {5}));
    for (String unknown : new String[] {"NOSUCH", "mini", "MINI:Nouns", null}) {
      assertEquals(Boolean.FALSE, engine.dropCorpus(unknown), unknown);
    }
  }
}
