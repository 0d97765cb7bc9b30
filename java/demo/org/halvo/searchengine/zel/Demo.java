package org.halvo.searchengine.zel;

import java.util.Arrays;
import java.util.stream.IntStream;

/**
 * Starts the engine on a registry directory and shows what the host sees: the corpora with their
 * full names and attributes, the first sentence of each corpus, the frequency of its most frequent
 * word, the words matching a regular expression, for an aligned corpus the region aligned with the
 * first sentence, and a few queries with their sizes, first matches and concordance lines.
 *
 * <p>Usage: {@code java -Djava.library.path=BUILD -cp BUILD/java/zel.jar:BUILD/java/zel-demo.jar
 * org.halvo.searchengine.zel.Demo REGISTRY_DIR}
 */
public final class Demo {
  private Demo() {}

  public static void main(String[] args) {
    if (args.length != 1) {
      System.err.println("usage: Demo REGISTRY_DIR");
      System.exit(2);
    }
    MemRuzServer engine = new MemRuzServer();
    Boolean started = engine.start(new String[] {"zel", "-r", args[0]});
    System.out.println("start(-r " + args[0] + "): " + started);
    if (!Boolean.TRUE.equals(started)) {
      printErrorState(engine);
      System.exit(1);
    }
    // Commands reach the engine as text, too: no log line per query.
    engine.query("set ServerLog off;");
    String[] corpora = engine.listCorpora();
    Arrays.sort(corpora);
    System.out.println("corpora: " + String.join(", ", corpora));
    for (String corpus : corpora) {
      showCorpus(engine, corpus);
      showQueries(engine, corpus);
    }
    printErrorState(engine);
    System.out.println("stop(): " + engine.stop());
  }

  private static void showCorpus(MemRuzServer engine, String corpus) {
    System.out.println();
    System.out.printf(
        "== %s: \"%s\" (%s, %d tokens)%n",
        corpus,
        engine.corpusFullName(corpus),
        engine.corpusCharset(corpus),
        engine.attributeSize(corpus + ".word"));
    String[] positional = engine.corpusPositionalAttributes(corpus);
    String[] structural = engine.corpusStructuralAttributes(corpus);
    String[] alignment = engine.corpusAlignementAttributes(corpus);
    System.out.println("positional attributes: " + String.join(" ", positional));
    System.out.println("structural attributes: " + String.join(" ", structural));
    System.out.println("alignment attributes:  " + String.join(" ", alignment));

    String word = corpus + ".word";
    int[] sentence = engine.struc2Cpos(corpus + ".s", 0);
    if (sentence != null) {
      int[] positions = IntStream.rangeClosed(sentence[0], sentence[1]).toArray();
      System.out.printf(
          "first sentence (%d-%d, s_id %s): %s%n",
          sentence[0],
          sentence[1],
          engine.struc2Str(corpus + ".s_id", new int[] {0})[0],
          String.join(" ", engine.cpos2Str(word, positions)));
      String[] lemmas = engine.cpos2Str(corpus + ".lemma", positions);
      if (lemmas != null) {
        System.out.println("  lemmas: " + String.join(" ", lemmas));
      }
    }

    int[] ids = IntStream.range(0, engine.lexiconSize(word)).toArray();
    int[] freqs = engine.id2Freq(word, ids);
    int top = IntStream.range(0, ids.length).reduce((a, b) -> freqs[b] > freqs[a] ? b : a).orElse(0);
    String topWord = engine.id2Str(word, new int[] {top})[0];
    int topId = engine.str2Id(word, new String[] {topWord})[0];
    System.out.printf(
        "lexicon: %d words; most frequent \"%s\" (id %d): %d times, at %s%n",
        ids.length, topWord, topId, freqs[top], Arrays.toString(engine.id2Cpos(word, topId)));

    String regex = "[A-Z].*";
    int[] matching = engine.regex2Id(word, regex);
    System.out.printf(
        "words matching /%s/: %s%n", regex, String.join(" ", engine.id2Str(word, matching)));

    for (String aligned : alignment) {
      String attribute = corpus + "." + aligned;
      int[] beads = engine.cpos2Alg(attribute, new int[] {0});
      int[] bead = beads[0] >= 0 ? engine.alg2Cpos(attribute, beads[0]) : null;
      if (bead == null) {
        continue;
      }
      String target = aligned.toUpperCase();
      int[] targetPositions = IntStream.rangeClosed(bead[2], bead[3]).toArray();
      System.out.printf(
          "aligned with %s (bead %d of %d): %d-%d -> %d-%d: %s%n",
          target,
          beads[0],
          engine.attributeSize(attribute),
          bead[0],
          bead[1],
          bead[2],
          bead[3],
          String.join(" ", engine.cpos2Str(target + ".word", targetPositions)));
    }
  }

  /** Queries, each stored as a subcorpus: name and query text. */
  private static final String[][] QUERIES = {
    {"AdjNoun", "[pos=\"ADJ\"] [pos=\"NOUN\"]"},
    {"Phrases", "[pos=\"DET\"] [pos=\"ADJ\"]* @[pos=\"NOUN\"] within s"},
    {"Umlaut", "[word=\".*[äöü].*\"]"},
  };

  private static final int SHOWN_MATCHES = 3;

  private static void showQueries(MemRuzServer engine, String corpus) {
    String word = corpus + ".word";
    for (String[] q : QUERIES) {
      String subcorpus = corpus + ":" + q[0];
      if (engine.zelQuery(corpus, q[0], q[1]) == null) {
        System.out.printf("query %s = %s failed:%n", q[0], q[1]);
        printErrorState(engine);
        continue;
      }
      int size = engine.subCorpusSize(subcorpus);
      System.out.printf("query %s = %s: %d matches%n", q[0], q[1], size);
      int shown = Math.min(size, SHOWN_MATCHES);
      if (shown == 0) {
        continue;
      }
      int[] starts = engine.dumpSubCorpus(subcorpus, MemRuzServer.FIELD_MATCH, 0, shown - 1);
      int[] ends = engine.dumpSubCorpus(subcorpus, MemRuzServer.FIELD_MATCHEND, 0, shown - 1);
      boolean targets = engine.subCorpusHasField(subcorpus, MemRuzServer.FIELD_TARGET);
      int[] targetPositions =
          targets ? engine.dumpSubCorpus(subcorpus, MemRuzServer.FIELD_TARGET, 0, shown - 1) : null;
      for (int i = 0; i < shown; i++) {
        int[] positions = IntStream.rangeClosed(starts[i], ends[i]).toArray();
        String words = String.join(" ", engine.cpos2Str(word, positions));
        String target = "";
        if (targets) {
          target = " (target " + engine.cpos2Str(word, new int[] {targetPositions[i]})[0] + ")";
        }
        System.out.printf("  %d-%d: %s%s%n", starts[i], ends[i], words, target);
      }
    }
    System.out.println("subcorpora: " + String.join(", ", engine.listSubcorpora(corpus)));
    Integer size = engine.subCorpusSize(corpus + ":" + QUERIES[0][0]);
    if (size == null || size == 0) {
      return;
    }
    // The engine prints concordance lines itself, on standard output.
    System.out.println("concordance of " + QUERIES[0][0] + ":");
    System.out.flush();
    if (engine.query("cat " + QUERIES[0][0] + " 0 " + (SHOWN_MATCHES - 1) + ";") == null) {
      printErrorState(engine);
    }
  }

  private static void printErrorState(MemRuzServer engine) {
    System.out.printf("error code:     %d (0x%04x)%n", engine.getErrorCode(), engine.getErrorCode());
    System.out.println("last ZEL error: " + engine.getLastZELError());
    System.out.println("last Ruz error: " + engine.getLastRuzError());
  }
}
