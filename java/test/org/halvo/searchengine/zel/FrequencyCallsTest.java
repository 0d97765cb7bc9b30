package org.halvo.searchengine.zel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.io.IOException;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Frequency distributions over subcorpora of MINI (0 The/DET, 1 café/NOUN, 2 opens/VERB, ... 10
 * &amp;/CCONJ, 11 tea/NOUN, ... 17 ./PUNCT, 18 Le/DET, 19 café/NOUN). Without queries, the
 * subcorpora are saved subcorpus files in the local corpus directory ({@link SubcorpusFiles}).
 */
class FrequencyCallsTest {
  private static final MemRuzServer engine = new MemRuzServer();
  private static final int[][] NOUNS = {{0, 1}, {10, 11}, {18, 19}};

  @TempDir static Path local;

  private static void writeSubcorpus(String name, int[][] ranges, int[] targets)
      throws IOException {
    SubcorpusFiles.write(local, "MINI", name, ranges, targets, null);
  }

  @BeforeAll
  static void start() throws IOException {
    writeSubcorpus("Nouns", NOUNS, null);
    writeSubcorpus("Targets", NOUNS, new int[] {2, -1, 17});
    writeSubcorpus("NoTarget", NOUNS, new int[] {-1, -1, -1});
    writeSubcorpus("Empty", new int[0][], null);
    assertEquals(
        Boolean.TRUE,
        engine.start(new String[] {"zel", "-r", CatalogueTest.REGISTRY, "-l", local.toString()}));
  }

  @AfterAll
  static void stop() {
    engine.stop();
  }

  private static int id(String attribute, String value) {
    return engine.str2Id("MINI." + attribute, new String[] {value})[0];
  }

  /** The rows of a flat result of the given width, as a set of lists. */
  private static Set<List<Integer>> rows(int[] flat, int width) {
    Set<List<Integer>> rows = new HashSet<>();
    for (int i = 0; i < flat.length; i += width) {
      rows.add(Arrays.stream(flat, i, i + width).boxed().toList());
    }
    return rows;
  }

  @ParameterizedTest
  @CsvSource({"-5, 2", "0, 2", "1, 2", "2, 1", "3, 0"})
  void cutoffKeepsValuesSeenThatOften(int cutoff, int values) {
    int[] all = {id("word", "café"), 2, id("word", "tea"), 1};
    int[] result = engine.nfdist1("MINI:Nouns", cutoff, MemRuzServer.FIELD_MATCHEND, "word");
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    assertArrayEquals(Arrays.copyOf(all, 2 * values), result);
  }

  @Test
  void pairsOfValuesAtTwoFields() {
    byte match = MemRuzServer.FIELD_MATCH;
    byte matchend = MemRuzServer.FIELD_MATCHEND;
    int det = id("pos", "DET");
    int cafe = id("lemma", "café");
    assertArrayEquals(
        new int[] {det, cafe, 2, id("pos", "CCONJ"), id("lemma", "tea"), 1},
        engine.nfdist2("MINI:Nouns", 0, match, "pos", matchend, "lemma"));
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
    assertArrayEquals(
        new int[] {det, cafe, 2}, engine.nfdist2("MINI:Nouns", 2, match, "pos", matchend, "lemma"));
  }

  @Test
  void targetsWithoutValueCountAsMinusOne() {
    int[] result = engine.nfdist1("MINI:Targets", 0, MemRuzServer.FIELD_TARGET, "pos");
    assertEquals(
        Set.of(List.of(id("pos", "VERB"), 1), List.of(-1, 1), List.of(id("pos", "PUNCT"), 1)),
        rows(result, 2));
    assertArrayEquals(
        new int[] {-1, 3}, engine.nfdist1("MINI:NoTarget", 0, MemRuzServer.FIELD_TARGET, "pos"));
    // Without any target array the grouping refuses the field.
    assertNull(engine.nfdist1("MINI:Nouns", 0, MemRuzServer.FIELD_TARGET, "pos"));
    assertEquals(MemRuzServer.ZEL_GROUPING_FAILED, engine.getErrorCode());
    assertEquals("No target anchors defined for Nouns", engine.getLastZELError());
  }

  @Test
  void failuresReturnNullWithTheirCode() {
    byte match = MemRuzServer.FIELD_MATCH;
    byte invalid = 5;
    assertNull(engine.nfdist1("MINI:Nouns", 0, match, "nosuch"));
    assertEquals(MemRuzServer.ZEL_GROUPING_FAILED, engine.getErrorCode());
    assertNull(engine.nfdist2("MINI:Empty", 0, match, "word", match, "pos"));
    assertEquals(MemRuzServer.ZEL_GROUPING_FAILED, engine.getErrorCode());
    for (String unknown : new String[] {"MINI:Nosuch", "mini:Nouns", "NOSUCH", null}) {
      assertNull(engine.nfdist1(unknown, 0, invalid, "word"), unknown);
      assertEquals(MemRuzServer.ZEL_NO_SUCH_CORPUS, engine.getErrorCode(), unknown);
    }
    assertNull(engine.nfdist1("MINI:Nouns", 0, invalid, "word"));
    assertEquals(MemRuzServer.ZEL_INVALID_FIELD, engine.getErrorCode());
    assertNull(engine.nfdist2("MINI:Nouns", 0, match, "word", invalid, "pos"));
    assertEquals(MemRuzServer.ZEL_INVALID_FIELD, engine.getErrorCode());
  }
}
