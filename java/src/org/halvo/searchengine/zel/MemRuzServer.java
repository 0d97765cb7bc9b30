package org.halvo.searchengine.zel;

/**
 * The zel corpus query engine, running inside this JVM.
 *
 * <p>Loading this class loads the native library: the file named by the system property
 * {@code zel.library} (a full path, loaded with {@link System#load}) when it is set, otherwise
 * {@code libzeljni.so} from {@code java.library.path} (for instance
 * {@code -Djava.library.path=/path/to/build}).
 *
 * <p>Call {@link #start} once, then any of the other methods, then {@link #stop}. All engine state
 * is process-global: every instance talks to the same engine. The engine does one call at a time;
 * calls from several threads are safe and wait for each other, in no fixed order. The error state
 * is shared too: {@link #getErrorCode} and the texts describe the last call of any thread.
 *
 * <p>No method throws on failure. A failing call returns {@code null} (or 0, or an empty array
 * where stated) and leaves a host error code that {@link #getErrorCode} returns; {@link
 * #getLastZELError} and {@link #getLastRuzError} give the texts. The codes are the constants
 * below.
 */
public class MemRuzServer {
  static {
    String library = System.getProperty("zel.library");
    if (library != null && !library.isEmpty()) {
      System.load(library);
    } else {
      System.loadLibrary("zeljni");
    }
  }

  /** Success. */
  public static final int OK = 0x0101;
  /** A corpus, subcorpus or attribute name is malformed. */
  public static final int SYNTAX_ERROR = 0x0204;
  /** No such attribute. */
  public static final int CL_NO_SUCH_ATTRIBUTE = 0x0401;
  /** The attribute exists with another type. */
  public static final int CL_WRONG_ATTRIBUTE_TYPE = 0x0402;
  /** A position, id or region number is out of range. */
  public static final int CL_OUT_OF_RANGE = 0x0403;
  /** A bad regular expression; {@link #getLastRuzError} has the compiler's message. */
  public static final int CL_REGEX_ERROR = 0x0404;
  /** Corpus data cannot be loaded. */
  public static final int CL_DATA_ERROR = 0x0405;
  /** Out of memory. */
  public static final int CL_OUT_OF_MEMORY = 0x0406;
  /** Internal or unspecified error; also a call before {@link #start}. */
  public static final int CL_INTERNAL_ERROR = 0x0407;
  /** The grouping behind a frequency distribution failed. */
  public static final int ZEL_GROUPING_FAILED = 0x0501;
  /** No such corpus or subcorpus, or it cannot be accessed. */
  public static final int ZEL_NO_SUCH_CORPUS = 0x0502;
  /** Invalid field code. */
  public static final int ZEL_INVALID_FIELD = 0x0503;
  /** A requested line range lies outside the subcorpus. */
  public static final int ZEL_OUT_OF_RANGE = 0x0504;
  /** Library error code -20. */
  public static final int ZEL_LIBRARY_ERROR = 0x0505;
  /** The operation is not implemented. */
  public static final int ZEL_NOT_IMPLEMENTED = 0x0506;
  /**
   * A query or command failed: it did not parse, the engine did not carry it out ({@link
   * #getLastZELError} has its message), the query left no result, or the text has a character the
   * corpus's character set lacks ({@link #getLastRuzError} says which).
   */
  public static final int ZEL_QUERY_FAILED = 0x0507;

  /** Attribute types, for {@link #getAttributes}. */
  public static final int POSITIONAL = 1;

  public static final int STRUCTURAL = 2;
  public static final int ALIGNMENT = 4;

  /** Field codes of match positions. */
  public static final byte FIELD_MATCH = 0x10;

  public static final byte FIELD_MATCHEND = 0x11;
  public static final byte FIELD_TARGET = 0x00;
  public static final byte FIELD_KEYWORD = 0x09;

  // Engine lifecycle and error state.

  /**
   * Starts the engine with command-line style arguments: the first is the program name, the
   * others options, e.g. {@code {"zel", "-r", "/path/to/registry"}}. Returns TRUE on success,
   * FALSE when the engine cannot be initialised, null when an argument is null.
   */
  public native Boolean start(String[] arguments);

  /** Releases every corpus. Returns TRUE. */
  public native Boolean stop();

  /** Nothing to connect to in the embedded engine; the arguments are ignored. Returns TRUE. */
  public native Boolean connect(String[] arguments);

  /** Returns TRUE. */
  public native Boolean reconnect();

  /** Empties the list of corpora and query results. Returns TRUE. */
  public native Boolean disconnect();

  /** The host error code of the last call. */
  public native int getErrorCode();

  /** The last diagnostic of the query interpreter, or "No ZEL error message". */
  public native String getLastZELError();

  /** The detail text of the last failure, or "No Ruz error message". */
  public native String getLastRuzError();

  // Corpus catalogue.

  public native String[] listCorpora();

  public native String[] corpusProperties(String corpus);

  public native String corpusCharset(String corpus);

  public native String corpusFullName(String corpus);

  /** Not implemented: null with {@link #ZEL_NOT_IMPLEMENTED}. */
  public native String corpusInfo(String corpus);

  /** Names of the corpus's attributes of a type ({@link #POSITIONAL}, ...). */
  public native String[] getAttributes(String corpus, int type);

  public native String[] corpusPositionalAttributes(String corpus);

  public native String[] corpusStructuralAttributes(String corpus);

  public native String[] corpusAlignementAttributes(String corpus);

  public native Boolean corpusStructuralAttributeHasValues(String attribute);

  public native Integer attributeSize(String attribute);

  public native Integer lexiconSize(String attribute);

  /** Not implemented: null with {@link #ZEL_NOT_IMPLEMENTED}. */
  public native Boolean dropAttribute(String attribute);

  // Attribute access; attributes are named "CORPUS.attribute".

  public native String[] cpos2Str(String attribute, int[] positions);

  public native int[] cpos2Id(String attribute, int[] positions);

  public native String[] id2Str(String attribute, int[] ids);

  public native int[] id2Freq(String attribute, int[] ids);

  public native int[] str2Id(String attribute, String[] strings);

  public native int[] id2Cpos(String attribute, int id);

  public native int[] idList2Cpos(String attribute, int[] ids);

  public native int[] regex2Id(String attribute, String regex);

  public native int[] cpos2Struc(String attribute, int[] positions);

  public native int[] cpos2LBound(String attribute, int[] positions);

  public native int[] cpos2RBound(String attribute, int[] positions);

  public native int[] cpos2Alg(String attribute, int[] positions);

  public native String[] struc2Str(String attribute, int[] regions);

  public native int[] struc2Cpos(String attribute, int region);

  public native int[] alg2Cpos(String attribute, int bead);

  // Queries and subcorpora; a subcorpus is named "CORPUS:Name".

  /**
   * Runs the query on corpus ("CORPUS", or a subcorpus "CORPUS:Sub") and stores its matches as the
   * subcorpus "CORPUS:name"; name is {@code [A-Z_][A-Za-z_0-9-]*}. A final ";" is optional. Returns
   * TRUE, or null with {@link #SYNTAX_ERROR} (malformed corpus or name; nothing runs), {@link
   * #ZEL_NO_SUCH_CORPUS} or {@link #ZEL_QUERY_FAILED}.
   */
  public native Boolean zelQuery(String corpus, String name, String query);

  /**
   * Runs one Zel command, ended by ";", read in the character set of the current corpus (the one
   * the last query ran on). Returns TRUE, or null with {@link #ZEL_QUERY_FAILED}.
   */
  public native Boolean query(String command);

  /** Names of the subcorpora of a corpus that are in memory. */
  public native String[] listSubcorpora(String corpus);

  /** Number of matches. */
  public native Integer subCorpusSize(String subcorpus);

  /** Whether the matches have the field ({@link #FIELD_MATCH}, ...): targets and keywords vary. */
  public native Boolean subCorpusHasField(String subcorpus, byte field);

  /**
   * The field of matches first to last (in corpus order), -1 where a match has no target or
   * keyword; null with {@link #ZEL_OUT_OF_RANGE} unless 0 &lt;= first &lt;= last &lt; size.
   */
  public native int[] dumpSubCorpus(String subcorpus, byte field, int first, int last);

  /** Removes the subcorpus "CORPUS:Name". Returns TRUE. */
  public native Boolean dropSubCorpus(String subcorpus);

  /** Whether the corpus exists; nothing is dropped. */
  public native Boolean dropCorpus(String corpus);

  // Frequency distributions.

  /** Pairs (lexicon id, frequency) of attribute at field, most frequent first. */
  public native int[] nfdist1(String subcorpus, int cutoff, byte field, String attribute);

  /** Triples (id1, id2, frequency) of attribute1 at field1 and attribute2 at field2. */
  public native int[] nfdist2(
      String subcorpus, int cutoff, byte field1, String attribute1, byte field2, String attribute2);
}
