package org.halvo.searchengine.zel;

/**
 * Times the array calls on a million elements: cpos2Str, cpos2Id, id2Str and struc2Str.
 *
 * <p>Usage: {@code java -Djava.library.path=BUILD -cp BUILD/java/zel.jar:BUILD/java/zel-bench.jar
 * org.halvo.searchengine.zel.ArrayCallBenchmark REGISTRY_DIR CORPUS} (the corpus needs the
 * attributes word and s_id). Prints the best of five runs of each call, in milliseconds.
 */
public final class ArrayCallBenchmark {
  private static final int ELEMENTS = 1_000_000;
  private static final int RUNS = 5;

  private ArrayCallBenchmark() {}

  public static void main(String[] args) {
    if (args.length != 2) {
      System.err.println("usage: ArrayCallBenchmark REGISTRY_DIR CORPUS");
      System.exit(2);
    }
    MemRuzServer engine = new MemRuzServer();
    if (!Boolean.TRUE.equals(engine.start(new String[] {"zel", "-r", args[0]}))) {
      System.exit(1);
    }
    String word = args[1] + ".word";
    String annotation = args[1] + ".s_id";
    int size = engine.attributeSize(word);
    int lexicon = engine.lexiconSize(word);
    int regions = engine.attributeSize(annotation);
    int[] positions = new int[ELEMENTS];
    int[] ids = new int[ELEMENTS];
    int[] regionNumbers = new int[ELEMENTS];
    for (int i = 0; i < ELEMENTS; ++i) {
      positions[i] = (int) ((i * 7919L) % size);
      ids[i] = positions[i] % lexicon;
      regionNumbers[i] = positions[i] % regions;
    }
    time("cpos2Str", () -> engine.cpos2Str(word, positions));
    time("cpos2Id", () -> engine.cpos2Id(word, positions));
    time("id2Str", () -> engine.id2Str(word, ids));
    time("struc2Str", () -> engine.struc2Str(annotation, regionNumbers));
    engine.stop();
  }

  private static void time(String name, Runnable call) {
    long best = Long.MAX_VALUE;
    for (int run = 0; run < RUNS; ++run) {
      long start = System.nanoTime();
      call.run();
      best = Math.min(best, System.nanoTime() - start);
    }
    System.out.printf("%-10s %8.2f ms%n", name, best / 1e6);
  }
}
