package org.halvo.searchengine.zel;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicIntegerArray;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;

/**
 * Native calls from several threads at once. The engine is single-threaded, so each call waits for
 * the one before: a reader racing stop() and start() sees either the whole answer or, while the
 * engine is stopped, null; never a crash or a half-released corpus.
 */
class ConcurrentCallsTest {
  private static final String[] START = {"zel", "-r", CatalogueTest.REGISTRY};
  private static final int READERS = 4;
  private static final int RESTARTS = 150;

  private final MemRuzServer engine = new MemRuzServer();

  /**
   * Reads that open attributes and map their components (plain, compressed, structural), and one
   * that walks a corpus's attribute list.
   */
  private List<Supplier<Object>> reads() {
    int[] positions = {0, 1, 5, 8, 9, 19};
    return List.of(
        () -> engine.cpos2Str("MINI.word", positions),
        () -> engine.cpos2Id("MINI.lemma", positions),
        () -> engine.cpos2Str("MINI_Z.word", positions),
        () -> engine.id2Freq("MINI_C.pos", new int[] {0, 1, 2}),
        () -> engine.struc2Cpos("MINI.s", 1),
        () -> engine.cpos2Struc("MINI.s", positions),
        () -> engine.attributeSize("PAR_EN.s"),
        () -> engine.attributeSize("MINI.word"),
        () -> engine.corpusPositionalAttributes("MINI"));
  }

  @Test
  void readersRacingStopAndStartGetWholeAnswersOrNull() throws Exception {
    assertEquals(Boolean.TRUE, engine.start(START));
    List<Supplier<Object>> reads = reads();
    List<Object> expected = new ArrayList<>();
    for (Supplier<Object> read : reads) expected.add(Objects.requireNonNull(read.get()));

    // Readers count torn answers instead of failing at the first, so that
    // without serialisation the race goes on until it crashes the JVM.
    AtomicBoolean restarting = new AtomicBoolean(true);
    AtomicInteger answered = new AtomicInteger();
    AtomicIntegerArray torn = new AtomicIntegerArray(reads.size());
    ExecutorService pool = Executors.newFixedThreadPool(READERS + 1);
    try {
      List<Future<?>> readers = new ArrayList<>();
      for (int r = 0; r < READERS; r++) {
        readers.add(
            pool.submit(
                () -> {
                  while (restarting.get()) {
                    for (int i = 0; i < reads.size(); i++) {
                      Object got = reads.get(i).get();
                      if (got == null) continue; // the engine was stopped
                      if (Objects.deepEquals(expected.get(i), got)) {
                        answered.incrementAndGet();
                      } else {
                        torn.incrementAndGet(i);
                      }
                    }
                  }
                }));
      }
      Future<?> restarts =
          pool.submit(
              () -> {
                for (int i = 0; i < RESTARTS; i++) {
                  assertEquals(Boolean.TRUE, engine.stop());
                  assertEquals(Boolean.TRUE, engine.start(START));
                }
                return null;
              });
      try {
        restarts.get(2, TimeUnit.MINUTES);
      } finally {
        restarting.set(false);
      }
      for (Future<?> reader : readers) reader.get(1, TimeUnit.MINUTES);
    } finally {
      pool.shutdownNow();
    }
    String none = new AtomicIntegerArray(reads.size()).toString();
    assertEquals(none, torn.toString(), "torn answers per read");
    assertTrue(answered.get() > 0, "readers got answers between restarts");
    for (int i = 0; i < reads.size(); i++) {
      assertTrue(Objects.deepEquals(expected.get(i), reads.get(i).get()), "read " + i + " at end");
    }
    engine.stop();
  }
}
