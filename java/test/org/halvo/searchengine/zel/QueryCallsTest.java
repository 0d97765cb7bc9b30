package org.halvo.searchengine.zel;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.stream.IntStream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Queries and commands on MINI (UTF-8: 0 The, 1 café, ... 11 tea, ... 13 The, 14 tea, ... 19
 * café), LATIN (Latin-1: 0 Grüße, 1 aus, 2 Köln, 3 !, 4 Der, 5 Bär, 6 schläft, 7 .) and the
 * compressed sample corpus SAMPLE_EN. The matches of a query for one lexicon entry are checked
 * against the occurrences the index gives for it.
 */
class QueryCallsTest {
  private static final MemRuzServer engine = new MemRuzServer();
  private static final byte MATCH = MemRuzServer.FIELD_MATCH;
  private static final byte MATCHEND = MemRuzServer.FIELD_MATCHEND;
  private static final byte TARGET = MemRuzServer.FIELD_TARGET;
  private static final byte KEYWORD = MemRuzServer.FIELD_KEYWORD;
  private static final String NO_MESSAGE = "No ZEL error message";

  @BeforeAll
  static void start() {
    String registry = CatalogueTest.REGISTRY + ":" + System.getProperty("zel.sample.registry");
    assertEquals(Boolean.TRUE, engine.start(new String[] {"zel", "-r", registry}));
  }

  @AfterAll
  static void stop() {
    engine.stop();
  }

  private static void assertRuns(Boolean result) {
    assertEquals(Boolean.TRUE, result, engine.getLastZELError());
    assertEquals(MemRuzServer.OK, engine.getErrorCode());
  }

  private static void assertFails(Object result, int code, String what) {
    assertNull(result, what);
    assertEquals(code, engine.getErrorCode(), what);
  }

  /** The match positions of a subcorpus. */
  private static int[] matches(String subcorpus) {
    int size = engine.subCorpusSize(subcorpus);
    return size == 0 ? new int[0] : engine.dumpSubCorpus(subcorpus, MATCH, 0, size - 1);
  }

  /** The positions of a value of a positional attribute, from the index. */
  private static int[] occurrences(String attribute, String value) {
    return engine.id2Cpos(attribute, engine.str2Id(attribute, new String[] {value})[0]);
  }

  @Test
  void queryStoresItsMatchesAsANamedSubcorpus() {
    assertRuns(engine.zelQuery("MINI", "Last", "[word=\"The\"]"));
    assertArrayEquals(new int[] {0, 13}, matches("MINI:Last"));
    assertRuns(engine.zelQuery("MINI", "Cafe", "[word=\"café\"]"));
    assertArrayEquals(occurrences("MINI.word", "café"), matches("MINI:Cafe"));
    assertArrayEquals(new int[] {1, 19}, engine.dumpSubCorpus("MINI:Cafe", MATCHEND, 0, 1));
    assertEquals(Boolean.FALSE, engine.subCorpusHasField("MINI:Cafe", TARGET));
    assertTrue(List.of(engine.listSubcorpora("MINI")).containsAll(List.of("Last", "Cafe")));
    // A query on a subcorpus searches its matches; the result belongs to the corpus.
    assertRuns(engine.zelQuery("MINI:Cafe", "CafeAgain", "[word=\"café\"]"));
    assertArrayEquals(new int[] {1, 19}, matches("MINI:CafeAgain"));
    // A query without matches is an empty subcorpus.
    assertRuns(engine.zelQuery("MINI", "None", "[word=\"nosuchword\"]"));
    assertEquals(0, engine.subCorpusSize("MINI:None"));
    assertFails(engine.dumpSubCorpus("MINI:None", MATCH, 0, 0), MemRuzServer.ZEL_OUT_OF_RANGE, "0");
  }

  @Test
  void aFinalSemicolonAndTrailingWhiteSpaceAreAllowed() {
    String[] queries = {
      "[word=\"tea\"];",
      "[word=\"tea\"]  ",
      "[word=\"tea\"];\n",
      "[word=\"tea\"] ;\t ",
      "[word=\"tea\"]\r\n",
    };
    for (String query : queries) {
      engine.dropSubCorpus("MINI:Tea");
      assertRuns(engine.zelQuery("MINI", "Tea", query));
      assertArrayEquals(new int[] {11, 14}, matches("MINI:Tea"), query);
    }
    assertRuns(engine.query("Tea2 = [word=\"tea\"];  \n"));
    assertArrayEquals(new int[] {11, 14}, matches("MINI:Tea2"));
  }

  @Test
  void latin1QueriesFindNonAsciiWords() {
    assertRuns(engine.zelQuery("LATIN", "Bear", "[word=\"Bär\"]"));
    assertArrayEquals(new int[] {5}, matches("LATIN:Bear"));
    assertRuns(engine.zelQuery("LATIN", "Sleeps", "[lemma=\"schlafen\" & word=\"schl.*\"]"));
    assertArrayEquals(occurrences("LATIN.word", "schläft"), matches("LATIN:Sleeps"));
    // After a query on LATIN, commands are read in its charset too.
    assertRuns(engine.query("Cologne = [word=\"Köln\"];"));
    assertArrayEquals(new int[] {2}, matches("LATIN:Cologne"));
    assertRuns(engine.query("Greetings = [word=\"Grü.*\"];"));
    assertArrayEquals(new int[] {0}, matches("LATIN:Greetings"));
    assertEquals(Boolean.TRUE, engine.dropSubCorpus("LATIN:Greetings"));
    List<String> named =
        List.of(engine.listSubcorpora("LATIN")).stream().filter(n -> !n.equals("Last")).toList();
    assertEquals(List.of("Cologne", "Sleeps", "Bear"), named);
  }

  @Test
  void textTheCorpusCharsetLacksIsRefused() {
    int failed = MemRuzServer.ZEL_QUERY_FAILED;
    assertFails(engine.zelQuery("LATIN", "Euro", "[word=\"€\"]"), failed, "zelQuery");
    assertTrue(engine.getLastRuzError().contains("charset"), engine.getLastRuzError());
    assertFails(engine.query("Euro = [word=\"€\"];"), failed, "query");
    assertFails(engine.subCorpusSize("LATIN:Euro"), MemRuzServer.ZEL_NO_SUCH_CORPUS, "no result");
    assertFails(engine.zelQuery("LATIN", "Euro", null), failed, "null");
    // UTF-8 has the character, though no MINI word has it.
    assertRuns(engine.zelQuery("MINI", "Euro", "[word=\"€\"]"));
    assertEquals(0, engine.subCorpusSize("MINI:Euro"));
  }

  @Test
  void malformedNamesAreRefusedBeforeAnythingIsParsed() {
    Object[][] cases = {
      {"mini", "Last", MemRuzServer.SYNTAX_ERROR},
      {"MINI", "last", MemRuzServer.SYNTAX_ERROR},
      {"MINI", "La st", MemRuzServer.SYNTAX_ERROR},
      {"MINI", "", MemRuzServer.SYNTAX_ERROR},
      {"MINI", null, MemRuzServer.SYNTAX_ERROR},
      {"MINI:last", "Last", MemRuzServer.SYNTAX_ERROR},
      {null, "Last", MemRuzServer.SYNTAX_ERROR},
      {"NOSUCH", "Last", MemRuzServer.ZEL_NO_SUCH_CORPUS},
      {"MINI:Nosuch", "Last", MemRuzServer.ZEL_NO_SUCH_CORPUS},
    };
    for (Object[] c : cases) {
      String what = c[0] + ", " + c[1];
      Boolean result = engine.zelQuery((String) c[0], (String) c[1], "[word=\"The\"]");
      assertFails(result, (int) c[2], what);
      assertEquals(NO_MESSAGE, engine.getLastZELError(), what);
    }
    assertFalse(List.of(engine.listSubcorpora("MINI")).contains("last"));
  }

  @Test
  void theQueryLockIsReleasedWhateverTheQueryDid() {
    // While a lock is set the engine refuses every command but a query.
    assertRuns(engine.query("set QueryLock 42;"));
    assertFails(engine.query("set PrettyPrint off;"), MemRuzServer.ZEL_QUERY_FAILED, "locked");
    assertRuns(engine.query("unlock 42;"));

    assertFails(engine.zelQuery("MINI", "Broken", "[word="), MemRuzServer.ZEL_QUERY_FAILED, "bad");
    assertRuns(engine.query("set PrettyPrint off;"));
    assertRuns(engine.zelQuery("MINI", "Tea", "[word=\"tea\"]"));
    assertRuns(engine.query("set PrettyPrint on;"));
  }

  @Test
  void aFailedCommandReportsItsOwnError() {
    assertEquals(0, engine.regex2Id("MINI.word", "(").length);
    assertEquals(MemRuzServer.CL_REGEX_ERROR, engine.getErrorCode());

    int failed = MemRuzServer.ZEL_QUERY_FAILED;
    assertFails(engine.zelQuery("MINI", "Broken", "[word="), failed, "syntax");
    assertTrue(engine.getLastZELError().contains("Syntax Error"), engine.getLastZELError());
    assertFails(engine.query("cat Nosuch;"), failed, "no such corpus");
    assertEquals("Corpus ``Nosuch'' is undefined", engine.getLastZELError());
    assertFails(engine.query("set PrettyPrint off; set PrettyPrint on;"), failed, "two commands");
    assertEquals(
        "Multiple commands on a single line not allowed in ZELserver mode.",
        engine.getLastZELError());
    // A command that runs leaves a clean state.
    assertRuns(engine.query("set PrettyPrint on;"));
    assertEquals(NO_MESSAGE, engine.getLastZELError());

    // A failed query does not pass an older result of the same name off as its own.
    assertRuns(engine.zelQuery("MINI", "Again", "[word=\"tea\"]"));
    assertFails(engine.zelQuery("MINI", "Again", "[nosuch=\"tea\"]"), failed, "again");
    assertFalse(engine.getLastZELError().equals(NO_MESSAGE));
  }

  @Test
  void queriesOnTheCompressedSampleCorpus() {
    assertRuns(engine.zelQuery("SAMPLE_EN", "Boats", "[lemma=\"boat\"]"));
    assertArrayEquals(occurrences("SAMPLE_EN.lemma", "boat"), matches("SAMPLE_EN:Boats"));
    assertRuns(engine.zelQuery("SAMPLE_EN", "Pairs", "[pos=\"ADJ\"] @[pos=\"NOUN\"]"));
    int[] all = IntStream.range(0, engine.attributeSize("SAMPLE_EN.pos")).toArray();
    String[] pos = engine.cpos2Str("SAMPLE_EN.pos", all);
    int[] expected =
        IntStream.range(0, pos.length - 1)
            .filter(i -> pos[i].equals("ADJ") && pos[i + 1].equals("NOUN"))
            .toArray();
    assertTrue(expected.length > 1);
    assertArrayEquals(expected, matches("SAMPLE_EN:Pairs"));
    int size = expected.length;
    assertEquals(Boolean.TRUE, engine.subCorpusHasField("SAMPLE_EN:Pairs", TARGET));
    assertEquals(Boolean.FALSE, engine.subCorpusHasField("SAMPLE_EN:Pairs", KEYWORD));
    int[] starts = engine.dumpSubCorpus("SAMPLE_EN:Pairs", MATCH, 0, size - 1);
    int[] ends = engine.dumpSubCorpus("SAMPLE_EN:Pairs", MATCHEND, 0, size - 1);
    int[] targets = engine.dumpSubCorpus("SAMPLE_EN:Pairs", TARGET, 0, size - 1);
    assertArrayEquals(ends, targets);
    for (int i = 0; i < size; i++) assertEquals(starts[i] + 1, ends[i]);
    assertEquals(Boolean.TRUE, engine.dropSubCorpus("SAMPLE_EN:Boats"));
    assertFalse(List.of(engine.listSubcorpora("SAMPLE_EN")).contains("Boats"));
    assertTrue(List.of(engine.listSubcorpora("SAMPLE_EN")).contains("Pairs"));
  }
}
