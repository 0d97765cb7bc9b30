package org.halvo.searchengine.zel.bench;

import java.util.Arrays;
import org.halvo.searchengine.zel.MemRuzServer;

/**
 * Times the frequency and sort host calls of {@link MemRuzServer} for zel-bench-workloads, which
 * compares them with the same calls made from C.
 *
 * <p>Arguments: registry directory, corpus, the query whose matches are grouped by lemma, the
 * query whose matches are sorted by word. Prints "QUERYBENCH nfdist1 SECONDS CELLS" and
 * "QUERYBENCH sort SECONDS MATCHES" (median times), or "QUERYBENCH NAME ERROR REASON".
 */
public final class QueryBench {
  private QueryBench() {}

  interface Call {
    Object run();
  }

  static double median(Call call, int rounds) {
    double[] t = new double[rounds];
    for (int r = 0; r < rounds; r++) {
      long t0 = System.nanoTime();
      call.run();
      t[r] = (System.nanoTime() - t0) * 1e-9;
    }
    Arrays.sort(t);
    return t[rounds / 2];
  }

  public static void main(String[] args) {
    String registry = args[0];
    String corpus = args[1];
    MemRuzServer engine = new MemRuzServer();
    if (!Boolean.TRUE.equals(engine.start(new String[] {"zel", "-r", registry}))) {
      System.out.println("QUERYBENCH nfdist1 ERROR cannot start: " + engine.getLastRuzError());
      return;
    }
    // As in zel-bench-workloads: one thread, and no concordance printed
    // after a sort.
    engine.query("set Threads 1;");
    engine.query("set AutoShow off;");
    if (!Boolean.TRUE.equals(engine.zelQuery(corpus, "Nouns", args[2]))) {
      System.out.println("QUERYBENCH nfdist1 ERROR " + engine.getLastRuzError());
    } else {
      String spec = corpus + ":Nouns";
      int[] cells = engine.nfdist1(spec, 0, MemRuzServer.FIELD_MATCH, "lemma");
      if (cells == null) {
        System.out.println("QUERYBENCH nfdist1 ERROR " + engine.getLastRuzError());
      } else {
        for (int i = 0; i < 2; i++) {
          engine.nfdist1(spec, 0, MemRuzServer.FIELD_MATCH, "lemma");
        }
        double t = median(() -> engine.nfdist1(spec, 0, MemRuzServer.FIELD_MATCH, "lemma"), 5);
        System.out.println("QUERYBENCH nfdist1 " + t + " " + cells.length / 2);
      }
    }
    if (!Boolean.TRUE.equals(engine.zelQuery(corpus, "Big", args[3]))) {
      System.out.println("QUERYBENCH sort ERROR " + engine.getLastRuzError());
    } else {
      engine.query("sort Big by word;");
      double t = median(() -> engine.query("sort Big by word;"), 3);
      System.out.println("QUERYBENCH sort " + t + " " + engine.subCorpusSize(corpus + ":Big"));
    }
    engine.stop();
  }
}
