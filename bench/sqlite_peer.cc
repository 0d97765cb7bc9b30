/*
 * Loads a vertical text into an SQLite token table, indexes it and runs timed counting queries on
 * it. Open looks for the times file beside the database: it is written only after Build has
 * succeeded, so two readable numbers in it mark a finished database. Build leaves db_ open for
 * writing, while a finished file is opened read-only. Count needs a successful Open first. Errors
 * travel as strings, and an empty one means success.
 */
#include "bench/sqlite_peer.h"

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <fstream>

namespace zel::bench {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string exec_sql(sqlite3 *db, const char *sql) {
  char *error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return "";
  // The message belongs to SQLite, so it is copied before sqlite3_free, and it may be null.
  std::string why = std::string(sql) + ": " + (error ? error : "failed");
  sqlite3_free(error);
  return why;
}

// Set-up for one bulk load that may be thrown away when it fails.
constexpr const char *kPragmas =
    "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -2000000;"
    "PRAGMA temp_store = MEMORY;";

}  // namespace

SqlitePeer::~SqlitePeer() {
  if (db_ != nullptr) sqlite3_close(db_);
}

std::string SqlitePeer::Open(const std::string &path, const std::string &vrt) {
  const std::string times = path + ".times";
  std::ifstream in(times);
  if (!(in >> load_seconds_ >> index_seconds_)) {
    // Leftovers of an unfinished build have to go, or CREATE TABLE would fail on the existing
    // table.
    remove(path.c_str());
    if (std::string why = Build(path, vrt); !why.empty()) {
      remove(path.c_str());
      return why;
    }
    std::ofstream(times) << load_seconds_ << " " << index_seconds_ << "\n";
  } else if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    return "cannot open " + path;
  }
  // These settings last only as long as the connection, so each Open repeats them. A negative
  // cache_size counts KiB, here about 2 GB.
  return exec_sql(db_, "PRAGMA cache_size = -2000000; PRAGMA temp_store = MEMORY;");
}

std::string SqlitePeer::Build(const std::string &path, const std::string &vrt) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) return "cannot create " + path;
  FILE *f = fopen(vrt.c_str(), "r");
  if (f == nullptr) return "cannot read " + vrt;
  std::string why = exec_sql(db_, kPragmas);
  if (why.empty())
    why = exec_sql(db_,
               "CREATE TABLE tok(cpos INTEGER PRIMARY KEY, word TEXT, lemma TEXT, pos TEXT,"
               " sentence INTEGER); BEGIN;");
  sqlite3_stmt *insert = nullptr;
  // Prepared after the table exists, since SQLite resolves table names when it compiles a
  // statement.
  if (why.empty() &&
      sqlite3_prepare_v2(db_, "INSERT INTO tok VALUES(?1, ?2, ?3, ?4, ?5)", -1, &insert,
                         nullptr) != SQLITE_OK)
    why = "cannot prepare the insert";
  auto t0 = Clock::now();
  char *line = nullptr;
  size_t room = 0;
  ssize_t n;
  // Starting at -1 makes the first <s> sentence 0; tokens before it keep -1. Tag lines use up no
  // cpos.
  int64_t cpos = 0, sentence = -1;
  while (why.empty() && (n = getline(&line, &room, f)) > 0) {
    if (line[n - 1] == '\n') line[--n] = '\0';
    if (line[0] == '<') {
      if (strncmp(line, "<s>", 3) == 0 || strncmp(line, "<s ", 3) == 0) sentence++;
      continue;
    }
    // Splits the line in place at its first two tabs. Missing fields stay null and are stored as
    // NULL: a bare "dog" gets no lemma and no pos.
    char *fields[3] = {line, nullptr, nullptr};
    for (int k = 1; k < 3; k++) {
      char *tab = fields[k - 1] ? strchr(fields[k - 1], '\t') : nullptr;
      if (tab != nullptr) *tab = '\0', fields[k] = tab + 1;
    }
    sqlite3_bind_int64(insert, 1, cpos++);
    // SQLITE_STATIC makes no copy, so line must stay unchanged until the step is done; the next
    // getline comes after that.
    for (int k = 0; k < 3; k++) sqlite3_bind_text(insert, 2 + k, fields[k], -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, sentence);
    if (sqlite3_step(insert) != SQLITE_DONE) why = "insert failed";
    sqlite3_reset(insert);
  }
  free(line);
  fclose(f);
  sqlite3_finalize(insert);
  // The load time includes the commit. After an error the commit is skipped, and Open removes the
  // file.
  if (why.empty()) why = exec_sql(db_, "COMMIT;");
  load_seconds_ = since(t0);
  t0 = Clock::now();
  if (why.empty())
    why = exec_sql(db_,
               "CREATE INDEX tok_word ON tok(word); CREATE INDEX tok_lemma ON tok(lemma);"
               "CREATE INDEX tok_pos ON tok(pos); CREATE INDEX tok_sentence ON tok(sentence);"
               "ANALYZE;");
  index_seconds_ = since(t0);
  return why;
}

std::string SqlitePeer::Count(const std::string &sql, const std::vector<std::string> &params,
                              bool count_rows, double limit_seconds, int64_t *count,
                              double *seconds) {
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    return std::string("cannot prepare: ") + sqlite3_errmsg(db_);
  for (size_t i = 0; i < params.size(); i++)
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
  auto t0 = Clock::now();
  struct Limit {
    Clock::time_point end;
  } limit{t0 + std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double>(limit_seconds))};
  // SQLite calls this about every 100000 virtual machine instructions, and a nonzero result ends
  // the step with SQLITE_INTERRUPT. The limit is thus checked at intervals, not to the instant.
  sqlite3_progress_handler(
      db_, 100000,
      [](void *p) -> int { return Clock::now() > static_cast<Limit *>(p)->end ? 1 : 0; }, &limit);
  int64_t rows = 0, value = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // Later rows are still stepped through, so the time covers the full result. With no rows the
    // value stays 0.
    if (rows++ == 0) value = sqlite3_column_int64(stmt, 0);
  }
  *seconds = since(t0);
  // The handler points at limit on this stack frame, so it must be removed before returning.
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  std::string why;
  if (rc == SQLITE_INTERRUPT)
    why = "gave up after " + std::to_string(static_cast<int>(limit_seconds)) + " s";
  else if (rc != SQLITE_DONE)
    why = sqlite3_errmsg(db_);
  sqlite3_finalize(stmt);
  *count = count_rows ? rows : value;
  return why;
}

}  // namespace zel::bench
