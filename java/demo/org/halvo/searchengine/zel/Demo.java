package org.halvo.searchengine.zel;

/**
 * Starts the engine on a registry directory and shows what the host sees.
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
    printErrorState(engine);
    if (!Boolean.TRUE.equals(started)) {
      System.exit(1);
    }
    System.out.println("stop(): " + engine.stop());
  }

  private static void printErrorState(MemRuzServer engine) {
    System.out.printf("error code:     %d (0x%04x)%n", engine.getErrorCode(), engine.getErrorCode());
    System.out.println("last ZEL error: " + engine.getLastZELError());
    System.out.println("last Ruz error: " + engine.getLastRuzError());
  }
}
