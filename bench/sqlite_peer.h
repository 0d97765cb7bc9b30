// The SQLite peer of the query benchmarks: the corpus as one token table
//
//   tok(cpos INTEGER PRIMARY KEY, word, lemma, pos, sentence)
//
// with an index on each other column, built from the vertical text (the
// sentence is the number of the enclosing <s>, from 0), and queries that
// count what a workload finds.  cpos is the rowid, so the self-joins on
// cpos + k of the sequence queries are rowid lookups.
#ifndef ZEL_BENCH_SQLITE_PEER_H_
#define ZEL_BENCH_SQLITE_PEER_H_

#include <stdint.h>

#include <string>
#include <vector>

struct sqlite3;

namespace zel::bench {

class SqlitePeer {
 public:
  SqlitePeer() = default;
  ~SqlitePeer();
  SqlitePeer(const SqlitePeer &) = delete;
  SqlitePeer &operator=(const SqlitePeer &) = delete;

  // Opens the database at path, first building it from the vertical text
  // vrt when it is missing or unfinished. load_seconds and index_seconds
  // are the times of the build that made the file (kept beside it in
  // path + ".times"). Returns "" or what went wrong.
  std::string Open(const std::string &path, const std::string &vrt);
  double load_seconds() const { return load_seconds_; }
  double index_seconds() const { return index_seconds_; }

  // Runs sql with the text parameters ?1, ?2, ... bound to params. With
  // count_rows the count is the number of rows, otherwise the integer in
  // the first column of the only row. Gives up after limit_seconds.
  // Returns "" or what went wrong.
  std::string Count(const std::string &sql, const std::vector<std::string> &params,
                    bool count_rows, double limit_seconds, int64_t *count, double *seconds);

 private:
  std::string Build(const std::string &path, const std::string &vrt);
  sqlite3 *db_ = nullptr;
  double load_seconds_ = 0, index_seconds_ = 0;
};

}  // namespace zel::bench

#endif  // ZEL_BENCH_SQLITE_PEER_H_
