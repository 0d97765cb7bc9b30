package org.halvo.searchengine.zel.bench;

import java.util.Arrays;
import org.halvo.searchengine.zel.MemRuzServer;

/**
 * Times the JNI array calls of {@link MemRuzServer} on the benchmark corpora, for zel-bench, which
 * runs this class and compares each figure with the same library calls made from C.
 *
 * <p>Arguments: registry directory, corpus size, lexicon size, number of text regions, elements
 * per call. Prints one line per call: "JNIBENCH", its name and the median time per element in
 * nanoseconds, or "JNIBENCH", its name, "ERROR" and the reason.
 */
public final class JniBench {
  private JniBench() {}

  /** The generator of bench/rng.h, so that Java and C time the same samples. */
  static final class Rng {
    private long state;

    Rng(long seed) {
      state = seed;
    }

    long next() {
      long z = (state += 0x9E3779B97F4A7C15L);
      z = (z ^ (z >>> 30)) * 0xBF58476D1CE4E5B9L;
      z = (z ^ (z >>> 27)) * 0x94D049BB133111EBL;
      return z ^ (z >>> 31);
    }

    int below(int n) {
      return (int) ((next() >>> 11) * 0x1.0p-53 * n);
    }
  }

  static int[] sample(int n, int bound, long seed) {
    Rng rng = new Rng(seed);
    int[] v = new int[n];
    for (int i = 0; i < n; i++) {
      v[i] = rng.below(bound);
    }
    return v;
  }

  interface Call {
    Object run();
  }

  static void time(String name, int elements, Call call) {
    try {
      if (call.run() == null) {
        System.out.println("JNIBENCH " + name + " ERROR " + engine.getLastRuzError());
        return;
      }
      // Warm up the JIT, then time rounds of about 50 ms and take the median.
      long end = System.nanoTime() + 300_000_000L;
      long calls = 0;
      while (System.nanoTime() < end) {
        call.run();
        calls++;
      }
      long perRound = Math.max(1, calls / 6);
      double[] rounds = new double[7];
      for (int r = 0; r < rounds.length; r++) {
        long t0 = System.nanoTime();
        for (long i = 0; i < perRound; i++) {
          call.run();
        }
        rounds[r] = (double) (System.nanoTime() - t0) / (perRound * elements);
      }
      Arrays.sort(rounds);
      System.out.println("JNIBENCH " + name + " " + rounds[rounds.length / 2]);
    } catch (UnsatisfiedLinkError e) {
      System.out.println("JNIBENCH " + name + " ERROR not implemented in the library");
    }
  }

  static MemRuzServer engine;

  public static void main(String[] args) {
    String registry = args[0];
    int corpusSize = Integer.parseInt(args[1]);
    int lexiconSize = Integer.parseInt(args[2]);
    int textRegions = Integer.parseInt(args[3]);
    int n = Integer.parseInt(args[4]);
    engine = new MemRuzServer();
    if (!Boolean.TRUE.equals(engine.start(new String[] {"zel", "-r", registry}))) {
      System.err.println("JniBench: cannot start the engine: " + engine.getLastRuzError());
      System.exit(1);
    }
    int[] positions = sample(n, corpusSize, 11);
    int[] ids = sample(n, lexiconSize, 12);
    int[] regions = sample(n, Math.max(1, textRegions), 13);
    String word = "BENCH_PLAIN.word";
    time("cpos2Id", n, () -> engine.cpos2Id(word, positions));
    time("cpos2Str", n, () -> engine.cpos2Str(word, positions));
    time("id2Str", n, () -> engine.id2Str(word, ids));
    time("struc2Str", n, () -> engine.struc2Str("BENCH.text_id", regions));
    engine.stop();
  }
}
