package org.halvo.searchengine.zel;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * Subcorpora without queries: files in the format of the local corpus directory (machine byte
 * order), which the engine reads when it starts with {@code -l dir} and first uses them.
 */
final class SubcorpusFiles {
  private SubcorpusFiles() {}

  /**
   * Writes the subcorpus corpus:name of a corpus of the test registry into dir; targets and
   * keywords (one per range) may be null.
   */
  static void write(
      Path dir, String corpus, String name, int[][] ranges, int[] targets, int[] keywords)
      throws IOException {
    String registry = CatalogueTest.REGISTRY.split(":")[0];
    ByteArrayOutputStream header = new ByteArrayOutputStream();
    header.write(registry.getBytes(StandardCharsets.UTF_8));
    header.write(0);
    header.write(corpus.getBytes(StandardCharsets.US_ASCII));
    header.write(0);
    while (header.size() % 4 != 0) header.write(0);
    int n = ranges.length;
    ByteBuffer b = ByteBuffer.allocate(4 + header.size() + 4 + 8 * n + 4 * (3 + 2 * n));
    b.order(ByteOrder.nativeOrder());
    b.putInt(0x02284689).put(header.toByteArray()).putInt(n);
    for (int[] r : ranges) b.putInt(r[0]).putInt(r[1]);
    if (n > 0) {
      b.putInt(0); // no sort index
      for (int[] field : new int[][] {targets, keywords}) {
        b.putInt(field == null ? 0 : n);
        if (field != null) for (int p : field) b.putInt(p);
      }
    }
    Files.write(dir.resolve(corpus + ":" + name), Arrays.copyOf(b.array(), b.position()));
  }
}
