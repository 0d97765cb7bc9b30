// Every catalogue, attribute and subcorpus command over real TCP, against
// the same call through the host binding's internals in this process, on
// the same corpora: same data, same error codes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Ruz/client.h"
#include "Ruz/protocol.h"
#include "Ruz/server_test_util.h"
#include "cl/alignment.h"
#include "cl/charsets.h"
#include "cl/globals.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "jni/attribute_cache.h"
#include "jni/corpus_lookup.h"
#include "jni/field_codes.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"
#include "zel/results/grouping.h"

namespace {

using zel::ruz::Request;
using zel::ruz::Response;
using zel::ruz::testing::ServerProcess;

// Leaves ints and strings empty, so a comparison with it also checks that the answer carried no
// data. The subcorpus cases use it for a bare RUZ_STATUS_OK too.
Response error_response(int code) {
  Response r;
  r.code = code;
  return r;
}

// Serves all the integer shapes (BOOL, INT, INT_LIST, INT_INT and so on): the values lie flat in
// ints, and the code alone tells the shapes apart.
Response int_data(int code, std::vector<int> values) {
  Response r;
  r.code = code;
  r.ints = std::move(values);
  return r;
}

// A null text becomes "", because the wire sends a null string as length 0 and the client cannot
// tell the two apart.
Response text_data(int code, const std::vector<const char *> &texts) {
  Response r;
  r.code = code;
  for (const char *t : texts) r.strings.push_back(t != nullptr ? t : "");
  return r;
}

// ---- The host calls' steps, through the binding's internals ----

Response corpus_names() { return text_data(RUZ_DATA_STRING_LIST, zel::host::system_corpus_names()); }

// A failed lookup leaves its reason in ruz_errno, which becomes the expected code. The other
// helpers here follow the same pattern, so nothing may change ruz_errno between the failing call
// and error_response.
Response charset(const char *corpus) {
  CorpusList *cl = zel::host::find_system_corpus(corpus);
  if (cl == nullptr) return error_response(ruz_errno);
  return text_data(RUZ_DATA_STRING, {cl_charset_name(cl_corpus_charset(cl->corpus))});
}

Response full_name(const char *corpus) {
  CorpusList *cl = zel::host::find_system_corpus(corpus);
  if (cl == nullptr) return error_response(ruz_errno);
  return text_data(RUZ_DATA_STRING, {cl->corpus->name});
}

Response attribute_names_of(const char *corpus, int type) {
  CorpusList *cl = zel::host::corpus_for_attribute_listing(corpus, type);
  if (cl == nullptr) return error_response(ruz_errno);
  return text_data(RUZ_DATA_STRING_LIST, zel::host::attribute_names(cl->corpus, type));
}

// The comparison turns the library's result into the 0 or 1 of a BOOL; a negative result counts as
// no values.
Response has_values(const char *attribute) {
  Attribute *a = ruz_lookup_attribute(attribute, ATTYPE_STRUCTURAL);
  if (a == nullptr) return error_response(ruz_errno);
  return int_data(RUZ_DATA_BOOL, {cl_struc_values(a) > 0});
}

// Can fail in two ways. When the lookup fails, ruz_errno already holds the code; a negative size
// is a library failure, whose cl_errno must first be translated by map_cl_errno.
Response attribute_size_of(const char *attribute) {
  int size;
  if (!zel::host::attribute_size(attribute, &size)) return error_response(ruz_errno);
  if (size < 0) {
    zel::host::map_cl_errno();
    return error_response(ruz_errno);
  }
  return int_data(RUZ_DATA_INT, {size});
}

Response lexicon_size(const char *attribute) {
  Attribute *a = ruz_lookup_attribute(attribute, ATTYPE_POSITIONAL);
  if (a == nullptr) return error_response(ruz_errno);
  return int_data(RUZ_DATA_INT, {cl_max_id(a)});
}

// Gives one id per string in the order of the request. A string without an id still takes its
// place in the list, so results can be matched to arguments by index.
Response str2id(const char *attribute, const std::vector<const char *> &strings) {
  Attribute *a = ruz_lookup_attribute(attribute, ATTYPE_POSITIONAL);
  if (a == nullptr) return error_response(ruz_errno);
  std::vector<int> ids;
  for (const char *s : strings) ids.push_back(zel::host::str2id_element(a, s));
  return int_data(RUZ_DATA_INT_LIST, ids);
}

// The server sends the negative results of some element-wise calls as -1
// (minus_one); the host passes them on.
Response mapped_ints(const zel::host::IntElementCall &call, const char *attribute,
                    const std::vector<int> &values, bool minus_one) {
  // The call descriptor names the attribute type it works on, so one helper covers positional,
  // structural and alignment calls.
  Attribute *a = ruz_lookup_attribute(attribute, call.attribute_type);
  if (a == nullptr) return error_response(ruz_errno);
  std::vector<int> results;
  for (int v : values) {
    int r = call.element(a, v);
    // For example, a position out of range gives -4 from cpos2id: with minus_one the list gets -1,
    // without it -4 stays. Results of 0 and above are the same in both modes.
    results.push_back(minus_one && r < 0 ? -1 : r);
  }
  return int_data(RUZ_DATA_INT_LIST, results);
}

// The text counterpart of mapped_ints. It needs no minus_one switch: an element without a text is
// a null pointer, which text_data turns into "".
Response mapped_texts(const zel::host::StringElementCall &call, const char *attribute,
                     const std::vector<int> &values) {
  Attribute *a = ruz_lookup_attribute(attribute, call.attribute_type);
  if (a == nullptr) return error_response(ruz_errno);
  std::vector<const char *> texts;
  for (int v : values) texts.push_back(call.element(a, v));
  return text_data(RUZ_DATA_STRING_LIST, texts);
}

// Once the attribute is found there is no error path: even for an id such as -1 the expected
// answer is an INT_LIST, not an error code.
Response id2cpos_of(const char *attribute, int id) {
  Attribute *a = ruz_lookup_attribute(attribute, ATTYPE_POSITIONAL);
  if (a == nullptr) return error_response(ruz_errno);
  return int_data(RUZ_DATA_INT_LIST, zel::host::id2cpos(a, id));
}

// Passes the ids on unsorted and with their duplicates; what becomes of these is left to the
// host's own operation, which the server has to match.
Response id_list2cpos_of(const char *attribute, const std::vector<int> &ids) {
  Attribute *a = ruz_lookup_attribute(attribute, ATTYPE_POSITIONAL);
  if (a == nullptr) return error_response(ruz_errno);
  return int_data(RUZ_DATA_INT_LIST, zel::host::id_list2cpos(a, ids));
}

// An invalid expression is not an error response here: the answer is still an INT_LIST, and the
// reason has to be asked for separately, as AnswersHoldTheCorpusData does with LastGeneralError.
Response regex2id_of(const char *attribute, const char *regex) {
  Attribute *a = ruz_lookup_attribute(attribute, ATTYPE_POSITIONAL);
  if (a == nullptr) return error_response(ruz_errno);
  return int_data(RUZ_DATA_INT_LIST, zel::host::regex2id(a, regex));
}

// start and end are read only after cl_struc2cpos reported success. On failure the library's code
// is mapped first, because error_response reads ruz_errno and not cl_errno.
Response struc2cpos(const char *attribute, int region) {
  Attribute *a = ruz_lookup_attribute(attribute, ATTYPE_STRUCTURAL);
  if (a == nullptr) return error_response(ruz_errno);
  int start, end;
  if (!cl_struc2cpos(a, region, &start, &end)) {
    zel::host::map_cl_errno();
    return error_response(ruz_errno);
  }
  return int_data(RUZ_DATA_INT_INT, {start, end});
}

// The order of the four values is the order on the wire: first and last position on the source
// side, then the same for the target. Bead 1 of PAR_EN.par_de, for instance, gives 3, 7, 3, 7.
Response alg2cpos(const char *attribute, int bead) {
  Attribute *a = ruz_lookup_attribute(attribute, ATTYPE_ALIGNMENT);
  if (a == nullptr) return error_response(ruz_errno);
  int s1, s2, t1, t2;
  if (!cl_alg2cpos(a, bead, &s1, &s2, &t1, &t2)) {
    zel::host::map_cl_errno();
    return error_response(ruz_errno);
  }
  return int_data(RUZ_DATA_INT_INT_INT_INT, {s1, s2, t1, t2});
}

// Builds the table as the client decodes it: rows, columns, then the cells row by row. A null
// source means a distribution over one field with rows of target id and frequency; with a source,
// its id comes first and a row has three columns. One value with id 5 found twice thus gives 1, 2,
// 5, 2.
Response distribution(const char *spec, int cutoff, const zel::host::DistributionSide *source,
                      const zel::host::DistributionSide &target) {
  Group *group = zel::host::compute_distribution(spec, cutoff, source, target);
  if (group == nullptr) return error_response(ruz_errno);
  int columns = source != nullptr ? 3 : 2;
  Response r = int_data(RUZ_DATA_INT_TABLE, {group->cell_count, columns});
  for (int c = 0; c < group->cell_count; ++c) {
    if (source != nullptr) r.ints.push_back(group->count_cells[c].source_id);
    r.ints.push_back(group->count_cells[c].target_id);
    r.ints.push_back(group->count_cells[c].frequency);
  }
  // The group belongs to this function, and its cells have been copied into r by now.
  free_group(&group);
  return r;
}

// One command, sent to the server and worked out locally.
struct Case {
  std::string what;
  Request request;
  // A function and not a value, so that the local call runs when its case is reached. Building the
  // table must not touch the attribute cache, whose state depends on the order of the calls.
  std::function<Response()> expected;
};

// Uses EXPECT and not ASSERT, so one differing case does not hide the later ones; what names the
// case in each message.
void expect_same(const Response &got, const Response &want, const std::string &what) {
  EXPECT_EQ(got.code, want.code) << what;
  EXPECT_EQ(got.ints, want.ints) << what;
  EXPECT_EQ(got.strings, want.strings) << what;
}

// Saved subcorpora of MINI for the subcorpus commands, in a local corpus
// directory that the reference engine and the server both read.
class ServerCommandsTest : public ::testing::Test {
 protected:
  // Runs before each test, on a new directory and with a new server, so a subcorpus dropped in one
  // test is there again in the next. The subcorpora have to be on disk before the second engine
  // start and before the server starts.
  void SetUp() override {
    zel::ruz::testing::start_reference_engine(local_.path());
    // Two has two matches, position 1 alone and positions 19 to 20. Its targets are 2 for the
    // first and -1, meaning none, for the second; no keywords are given. The expected sizes, dumps
    // and frequencies below all rest on these numbers.
    zel::ruz::testing::save_subcorpus_of("MINI", "Two", {{1, 1}, {19, 20}}, {2, -1});
    // A subcorpus without any match, for the edge cases: even a dump of 0 to 0 is out of range in
    // it.
    zel::ruz::testing::save_subcorpus_of("MINI", "None", {});
    // Listed again from the directory: saved, not loaded, as the server
    // finds them.
    zel::ruz::testing::start_reference_engine(local_.path());
    // The server reads the same directory as the reference engine; the last argument is the user
    // and password that the tests log in with.
    server_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{"-l", local_.path(), "-L", "alice:secret"});
    // A fatal failure in SetUp skips the test body, so no test tries to log in to a server that
    // did not start.
    ASSERT_TRUE(server_->Running()) << server_->Log();
  }
  // The reference engine keeps its corpus list in globals of this process, which outlive the
  // fixture.
  void TearDown() override { free_corpuslist(); }

  // Declared before server_ and therefore destroyed after it: the directory outlasts the object of
  // the server that reads it.
  zel::testing::ScratchDir local_{"subcorpora"};
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerCommandsTest, CatalogueAndAttributeCommandsAnswerAsTheHostCalls) {
  using zel::host::kCpos2Alg;
  using zel::host::kCpos2Id;
  using zel::host::kCpos2LBound;
  using zel::host::kCpos2RBound;
  using zel::host::kCpos2Str;
  using zel::host::kCpos2Struc;
  using zel::host::kId2Freq;
  using zel::host::kId2Str;
  using zel::host::kStruc2Str;
  // Mixes good positions with bad ones (-1, 23 and 1000000; MINI ends before 23) in a single
  // request, so a bad element has to be answered in its place without failing the rest of the
  // list.
  const std::vector<int> positions = {0, 1, 4, 22, -1, 23, 1000000};
  // -1 and 9999 cannot be ids: a corpus with at most 23 positions has at most 23 different words.
  const std::vector<int> ids = {0, 1, 5, -1, 9999};
  const std::vector<int> regions = {0, 3, 4, -1};
  // The byte F6 is the ö of Latin-1, and the escape ends there because l is no hex digit. As UTF-8
  // the text would be invalid, so the case shows that the bytes travel without conversion.
  const std::string latin_koeln = "K\xF6ln";
  // The cases run in this order on both sides: the attribute cache
  // remembers the type a name was first opened with.
  std::vector<Case> cases = {
      {"list corpora", Request(RUZ_CORPUS_LIST_CORPORA), corpus_names},
      {"charset", Request(RUZ_CORPUS_CHARSET).String("MINI"), [] { return charset("MINI"); }},
      {"charset latin1", Request(RUZ_CORPUS_CHARSET).String("LATIN"),
       [] { return charset("LATIN"); }},
      {"charset unknown", Request(RUZ_CORPUS_CHARSET).String("NOPE"),
       [] { return charset("NOPE"); }},
      {"charset malformed", Request(RUZ_CORPUS_CHARSET).String("mini"),
       [] { return charset("mini"); }},
      {"properties", Request(RUZ_CORPUS_PROPERTIES).String("MINI"),
       [] { return text_data(RUZ_DATA_STRING_LIST, {}); }},
      {"positional", Request(RUZ_CORPUS_POSITIONAL_ATTRIBUTES).String("MINI"),
       [] { return attribute_names_of("MINI", ATTYPE_POSITIONAL); }},
      {"structural", Request(RUZ_CORPUS_STRUCTURAL_ATTRIBUTES).String("UD"),
       [] { return attribute_names_of("UD", ATTYPE_STRUCTURAL); }},
      {"alignment", Request(RUZ_CORPUS_ALIGNMENT_ATTRIBUTES).String("PAR_EN"),
       [] { return attribute_names_of("PAR_EN", ATTYPE_ALIGNMENT); }},
      {"alignment unknown corpus", Request(RUZ_CORPUS_ALIGNMENT_ATTRIBUTES).String("NOPE"),
       [] { return attribute_names_of("NOPE", ATTYPE_ALIGNMENT); }},
      {"has values", Request(RUZ_CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES).String("MINI.s_id"),
       [] { return has_values("MINI.s_id"); }},
      {"has no values", Request(RUZ_CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES).String("MINI.s"),
       [] { return has_values("MINI.s"); }},
      {"has values of a positional",
       Request(RUZ_CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES).String("MINI.pos"),
       [] { return has_values("MINI.pos"); }},
      {"full name", Request(RUZ_CORPUS_FULL_NAME).String("MINI"), [] { return full_name("MINI"); }},
      {"full name unknown", Request(RUZ_CORPUS_FULL_NAME).String("NOPE"),
       [] { return full_name("NOPE"); }},
      {"size positional", Request(RUZ_CL_ATTRIBUTE_SIZE).String("MINI.word"),
       [] { return attribute_size_of("MINI.word"); }},
      {"size structural", Request(RUZ_CL_ATTRIBUTE_SIZE).String("MINI.p"),
       [] { return attribute_size_of("MINI.p"); }},
      {"size alignment", Request(RUZ_CL_ATTRIBUTE_SIZE).String("PAR_EN.par_de"),
       [] { return attribute_size_of("PAR_EN.par_de"); }},
      {"size unknown", Request(RUZ_CL_ATTRIBUTE_SIZE).String("MINI.nope"),
       [] { return attribute_size_of("MINI.nope"); }},
      {"size malformed", Request(RUZ_CL_ATTRIBUTE_SIZE).String("mini.word"),
       [] { return attribute_size_of("mini.word"); }},
      {"lexicon size", Request(RUZ_CL_LEXICON_SIZE).String("MINI.lemma"),
       [] { return lexicon_size("MINI.lemma"); }},
      {"lexicon size of a structural", Request(RUZ_CL_LEXICON_SIZE).String("MINI.p"),
       [] { return lexicon_size("MINI.p"); }},
      {"str2id", Request(RUZ_CL_STR2ID).String("MINI.word").StringList({"café", "nope", "", "."}),
       [] {
         // Has to repeat the request's strings in the same order, as the ids are compared by
         // index.
         return str2id("MINI.word", {"café", "nope", "", "."});
       }},
      {"str2id latin1 bytes", Request(RUZ_CL_STR2ID).String("LATIN.word").StringList({latin_koeln}),
       [&] { return str2id("LATIN.word", {latin_koeln.c_str()}); }},
      {"id2str", Request(RUZ_CL_ID2STR).String("MINI.word").IntList(ids),
       [&] { return mapped_texts(kId2Str, "MINI.word", ids); }},
      {"id2freq", Request(RUZ_CL_ID2FREQ).String("MINI.word").IntList(ids),
       [&] { return mapped_ints(kId2Freq, "MINI.word", ids, false); }},
      {"cpos2id", Request(RUZ_CL_CPOS2ID).String("MINI.word").IntList(positions),
       [&] { return mapped_ints(kCpos2Id, "MINI.word", positions, true); }},
      {"cpos2id compressed", Request(RUZ_CL_CPOS2ID).String("MINI_Z.word").IntList(positions),
       [&] { return mapped_ints(kCpos2Id, "MINI_Z.word", positions, true); }},
      {"cpos2str", Request(RUZ_CL_CPOS2STR).String("MINI.word").IntList(positions),
       [&] { return mapped_texts(kCpos2Str, "MINI.word", positions); }},
      {"cpos2str empty list", Request(RUZ_CL_CPOS2STR).String("MINI.word").IntList({}),
       [] { return mapped_texts(kCpos2Str, "MINI.word", {}); }},
      {"cpos2str of a structural", Request(RUZ_CL_CPOS2STR).String("MINI.s").IntList({0}),
       [] { return mapped_texts(kCpos2Str, "MINI.s", {0}); }},
      {"cpos2str unknown corpus", Request(RUZ_CL_CPOS2STR).String("NOPE.word").IntList({0}),
       [] { return mapped_texts(kCpos2Str, "NOPE.word", {0}); }},
      {"cpos2struc", Request(RUZ_CL_CPOS2STRUC).String("MINI.s").IntList(positions),
       [&] { return mapped_ints(kCpos2Struc, "MINI.s", positions, true); }},
      {"cpos2struc of a positional", Request(RUZ_CL_CPOS2STRUC).String("MINI.word").IntList({0}),
       [] { return mapped_ints(kCpos2Struc, "MINI.word", {0}, true); }},
      {"cpos2alg", Request(RUZ_CL_CPOS2ALG).String("PAR_EN.par_de").IntList({0, 3, 8, 11, -1}),
       [] {
         // Bead 1 covers positions 3 to 7, so 3 is its first position and 8 the first one behind
         // it. CPOS2ALG is among the commands whose negative results are sent as -1, hence the
         // true.
         return mapped_ints(kCpos2Alg, "PAR_EN.par_de", {0, 3, 8, 11, -1}, true);
       }},
      {"struc2str", Request(RUZ_CL_STRUC2STR).String("MINI.s_id").IntList(regions),
       [&] { return mapped_texts(kStruc2Str, "MINI.s_id", regions); }},
      {"lbound", Request(RUZ_CL_CPOS2LBOUND).String("MINI.s").IntList(positions),
       [&] { return mapped_ints(kCpos2LBound, "MINI.s", positions, false); }},
      {"rbound", Request(RUZ_CL_CPOS2RBOUND).String("MINI.s").IntList(positions),
       [&] { return mapped_ints(kCpos2RBound, "MINI.s", positions, false); }},
      {"id2cpos", Request(RUZ_CL_ID2CPOS).String("MINI.word").Int(1),
       [] { return id2cpos_of("MINI.word", 1); }},
      {"id2cpos invalid id", Request(RUZ_CL_ID2CPOS).String("MINI.word").Int(-1),
       [] { return id2cpos_of("MINI.word", -1); }},
      {"idlist2cpos", Request(RUZ_CL_IDLIST2CPOS).String("MINI.word").IntList({3, 1, 3}),
       [] {
         // The ids are out of order and 3 occurs twice, so the two sides must agree on sorting and
         // on duplicates.
         return id_list2cpos_of("MINI.word", {3, 1, 3});
       }},
      {"regex2id", Request(RUZ_CL_REGEX2ID).String("MINI.word").String("c.*"),
       [] { return regex2id_of("MINI.word", "c.*"); }},
      {"regex2id no match", Request(RUZ_CL_REGEX2ID).String("MINI.word").String("zzz"),
       [] { return regex2id_of("MINI.word", "zzz"); }},
      {"regex2id invalid", Request(RUZ_CL_REGEX2ID).String("MINI.word").String("(a"),
       [] { return regex2id_of("MINI.word", "(a"); }},
      {"struc2cpos", Request(RUZ_CL_STRUC2CPOS).String("MINI.s").Int(1),
       [] { return struc2cpos("MINI.s", 1); }},
      {"struc2cpos out of range", Request(RUZ_CL_STRUC2CPOS).String("MINI.s").Int(99),
       [] { return struc2cpos("MINI.s", 99); }},
      {"alg2cpos", Request(RUZ_CL_ALG2CPOS).String("PAR_EN.par_de").Int(2),
       [] { return alg2cpos("PAR_EN.par_de", 2); }},
      {"alg2cpos out of range", Request(RUZ_CL_ALG2CPOS).String("PAR_EN.par_de").Int(-5),
       [] { return alg2cpos("PAR_EN.par_de", -5); }},
  };
  // A single connection serves the whole table, so a handler that read too few or too many bytes
  // would upset the cases after it.
  std::unique_ptr<zel::ruz::Client> client = server_->Login("alice", "secret");
  // C++ does not fix which of the two calls runs first. It makes no difference, as they work in
  // separate processes; what counts is that both sides go through the cases in table order.
  for (const Case &c : cases) expect_same(client->Call(c.request), c.expected(), c.what);
  // The normal goodbye shows that none of the refused requests above ended the session.
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);
}

// The results themselves, and the specified differences from the host.
TEST_F(ServerCommandsTest, AnswersHoldTheCorpusData) {
  // Compares with literal values, because a mistake in code that the server and the reference
  // engine share would give the same wrong answer on both sides and pass the comparison test.
  std::unique_ptr<zel::ruz::Client> client = server_->Login("alice", "secret");
  auto words = client->Cpos2Str("MINI.word", {0, 1, -1});
  // C3 A9 is é in UTF-8. Position -1 has no word and arrives as an empty string, not as an error
  // for the whole list.
  EXPECT_EQ(words.value, (std::vector<std::string>{"The", "caf\xC3\xA9", ""}));
  EXPECT_EQ(client->Cpos2Id("MINI.word", {-1, 23}).value, (std::vector<int>{-1, -1}))
      << "the host gives -4 (position out of range) for each";
  // Position 7 lies in region 1 of MINI.s, which the next check shows to span 5 to 12, so its left
  // bound is 5.
  EXPECT_EQ(client->Cpos2LBound("MINI.s", {7, -1}).value, (std::vector<int>{5, CDA_NO_STRUCTURE}))
      << "region bounds keep the library's code";
  EXPECT_EQ(client->Struc2Cpos("MINI.s", 1).value, std::make_pair(5, 12));
  EXPECT_EQ(client->Alg2Cpos("PAR_EN.par_de", 1).value, (std::array<int, 4>{3, 7, 3, 7}));
  EXPECT_EQ(client->Struc2Cpos("MINI.s", 99).code, RUZ_CL_OUT_OF_RANGE);
  EXPECT_EQ(client->CorpusFullName("MINI").value, "Mini test corpus");

  // The code says data although the expression lacks its closing parenthesis; a client that looks
  // only at the code would take this for no match.
  EXPECT_EQ(client->Regex2Id("MINI.word", "(a").code, RUZ_DATA_INT_LIST);
  // Has to be fetched before DropAttribute, which leaves a general error text of its own. Only one
  // word of the message is checked, not its full wording.
  auto why = client->LastGeneralError();
  EXPECT_NE(why.value.find("parenthesis"), std::string::npos) << why.value;
  EXPECT_EQ(client->DropAttribute("MINI.word"), RUZ_ERROR_GENERAL_ERROR);
  EXPECT_EQ(client->LastGeneralError().value, "RUZ_CL_DROP_ATTRIBUTE not implemented.");
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);
}

TEST_F(ServerCommandsTest, FrequencyDistributionsAnswerAsTheHostCalls) {
  using zel::host::DistributionSide;
  using zel::host::FieldCode;
  // Makes the request and the local call from the same arguments, so the two cannot drift apart.
  // The lambda in the Case keeps the bare pointers spec and attribute, so callers must pass string
  // literals or other texts that outlive the table.
  auto fdist1 = [](const char *spec, int cutoff, int field, const char *attribute) {
    return Case{std::string("fdist1 ") + spec + " " + std::to_string(cutoff) + " " +
                    std::to_string(field) + " " + attribute,
                Request(RUZ_ZEL_FDIST_1).String(spec).Int(cutoff).Byte(field).String(attribute),
                [=] {
                  // The null source selects the table with two columns. The cast to FieldCode
                  // checks nothing, so a number without a named constant, such as 0x42, gets
                  // through to compute_distribution.
                  return distribution(spec, cutoff, nullptr, {FieldCode(field), attribute});
                }};
  };
  // Field and attribute 1 are the source, 2 the target; on the wire the source pair comes first.
  auto fdist2 = [](const char *spec, int cutoff, int field1, const char *attribute1, int field2,
                   const char *attribute2) {
    return Case{std::string("fdist2 ") + spec + " " + attribute1 + " " + attribute2,
                Request(RUZ_ZEL_FDIST_2)
                    .String(spec)
                    .Int(cutoff)
                    .Byte(field1)
                    .String(attribute1)
                    .Byte(field2)
                    .String(attribute2),
                [=] {
                  // The source lives on the stack of this call, which is enough because
                  // distribution returns a Response with its own copy of the numbers.
                  DistributionSide source{FieldCode(field1), attribute1};
                  return distribution(spec, cutoff, &source, {FieldCode(field2), attribute2});
                }};
  };
  // Covers cutoffs around the one word value of Two, which occurs twice: 0, then 3, which lies
  // above its frequency, and a negative one. The other rows take a field that Two lacks, unknown
  // fields, attributes and subcorpora, the empty subcorpus and a whole corpus.
  const std::vector<Case> cases = {
      fdist1("MINI:Two", 0, RUZ_FIELD_MATCH, "word"),
      fdist1("MINI:Two", 3, RUZ_FIELD_MATCH, "word"),
      fdist1("MINI:Two", 1, RUZ_FIELD_MATCHEND, "lemma"),
      fdist1("MINI:Two", -5, RUZ_FIELD_TARGET, "pos"),
      fdist1("MINI:Two", 0, RUZ_FIELD_KEYWORD, "word"),
      fdist1("MINI:Two", 0, 0x42, "word"),
      fdist1("MINI:Two", 0, RUZ_FIELD_MATCH, "nope"),
      fdist1("MINI:Nope", 0, RUZ_FIELD_MATCH, "word"),
      fdist1("MINI:None", 0, RUZ_FIELD_MATCH, "word"),
      fdist1("MINI", 0, RUZ_FIELD_MATCHEND, "s_id"),
      fdist2("MINI:Two", 0, RUZ_FIELD_MATCH, "word", RUZ_FIELD_MATCHEND, "pos"),
      fdist2("MINI:Two", 0, RUZ_FIELD_MATCH, "word", 0x77, "pos"),
      fdist2("MINI:None", 0, RUZ_FIELD_MATCH, "word", RUZ_FIELD_MATCH, "pos"),
  };
  std::unique_ptr<zel::ruz::Client> client = server_->Login("alice", "secret");
  for (const Case &c : cases) expect_same(client->Call(c.request), c.expected(), c.what);
  // café at 1 and 19: one value, twice.
  auto table = client->Fdist1("MINI:Two", 0, RUZ_FIELD_MATCH, "word");
  // Asks the server for the id instead of writing it down, as ids depend on how the test corpus
  // was encoded.
  int cafe = client->Str2Id("MINI.word", {"caf\xC3\xA9"}).value.at(0);
  EXPECT_EQ(table.value.rows, 1);
  // No source was given, so a row is just the word's id and its frequency.
  EXPECT_EQ(table.value.columns, 2);
  EXPECT_EQ(table.value.cells, (std::vector<int>{cafe, 2}));
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);
}

// Every command of the protocol's table has a handler: a well-formed
// request gets its normal response or an error response, never the end of
// the connection.
TEST_F(ServerCommandsTest, EveryCommandIsAnswered) {
  std::unique_ptr<zel::ruz::Client> client = server_->Login("alice", "secret");
  for (const zel::ruz::CommandInfo &c : zel::ruz::all_commands()) {
    // Login has already done the connect, and bye and abort end the session that the remaining
    // commands need.
    if (c.code == RUZ_CTRL_CONNECT || c.code == RUZ_CTRL_BYE || c.code == RUZ_CTRL_ABORT) continue;
    Request request(c.code);
    // Builds the request from the table's own argument letters: "sI", for instance, adds a string
    // and then a list of integers. A command added to the table is thus tried without a change
    // here.
    for (const char *type = c.arguments; *type != '\0'; ++type) {
      // A new argument letter needs a case here. Without one the request would go out too short,
      // and the server would wait for the missing bytes until its idle timeout.
      switch (*type) {
        case zel::ruz::kByteArgument:
          request.Byte(RUZ_FIELD_MATCH);
          break;
        case zel::ruz::kIntArgument:
          request.Int(0);
          break;
        case zel::ruz::kStringArgument:
          // QUERY_EVAL runs its text, so it gets a valid command. A failed one is answered twice,
          // with the error and then with RUZ_STATUS_OK, and the second answer would be taken for
          // that of the next request. Elsewhere MINI will do: a command that wants an attribute
          // name may refuse it, which the check below allows.
          request.String(c.code == RUZ_ZEL_QUERY_EVAL ? "set Context 2 words;" : "MINI");
          break;
        case zel::ruz::kIntListArgument:
          request.IntList({0});
          break;
        case zel::ruz::kStringListArgument:
          request.StringList({"The"});
          break;
      }
    }
    int code = client->Call(request).code;
    // Either kind of answer proves that a handler exists, which is all this test asks; the data
    // are compared in the other tests.
    EXPECT_TRUE(code == c.response || zel::ruz::is_error_response(code)) << c.name << ": " << code;
  }
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);
}

// The cases build on one another and must keep their order. Two is on disk but missing from the
// first list; asking for its size loads it, so the second list shows it; after the drop, both its
// size and a second drop answer that there is no such corpus.
TEST_F(ServerCommandsTest, SubcorpusCommands) {
  // Hides the outer Case: expected is a fixed value here, because the answers are written out and
  // the reference engine is not asked.
  struct Case {
    const char *what;
    Request request;
    Response expected;
  };
  // A dump takes the first and last match number, counted from 0 and both included: 0 to 1 gives
  // both matches of Two, 1 to 1 only the second, while 1 to 2 runs past the end and 1 to 0 is
  // reversed, and both are refused. A field that the subcorpus lacks is no error: keywords come
  // back as -1 for each match.
  const std::vector<Case> cases = {
      {"list before loading", Request(RUZ_ZEL_LIST_SUBCORPORA).String("MINI"),
       text_data(RUZ_DATA_STRING_LIST, {})},
      {"size", Request(RUZ_ZEL_SUBCORPUS_SIZE).String("MINI:Two"), int_data(RUZ_DATA_INT, {2})},
      {"size of a corpus: one range", Request(RUZ_ZEL_SUBCORPUS_SIZE).String("MINI"),
       int_data(RUZ_DATA_INT, {1})},
      {"size unknown", Request(RUZ_ZEL_SUBCORPUS_SIZE).String("MINI:Nope"),
       error_response(RUZ_ZEL_NO_SUCH_CORPUS)},
      {"size malformed", Request(RUZ_ZEL_SUBCORPUS_SIZE).String("MINI:two"),
       error_response(RUZ_ZEL_NO_SUCH_CORPUS)},
      {"list after loading", Request(RUZ_ZEL_LIST_SUBCORPORA).String("MINI"),
       text_data(RUZ_DATA_STRING_LIST, {"Two"})},
      {"list malformed", Request(RUZ_ZEL_LIST_SUBCORPORA).String("MINI:Two"),
       error_response(RUZ_SYNTAX_ERROR)},
      {"list unknown", Request(RUZ_ZEL_LIST_SUBCORPORA).String("NOPE"),
       error_response(RUZ_ZEL_NO_SUCH_CORPUS)},
      {"has target", Request(RUZ_ZEL_SUBCORPUS_HAS_FIELD).String("MINI:Two").Byte(RUZ_FIELD_TARGET),
       int_data(RUZ_DATA_BOOL, {1})},
      {"has no keyword",
       Request(RUZ_ZEL_SUBCORPUS_HAS_FIELD).String("MINI:Two").Byte(RUZ_FIELD_KEYWORD),
       int_data(RUZ_DATA_BOOL, {0})},
      {"has matchend",
       Request(RUZ_ZEL_SUBCORPUS_HAS_FIELD).String("MINI:Two").Byte(RUZ_FIELD_MATCHEND),
       int_data(RUZ_DATA_BOOL, {1})},
      {"has invalid field", Request(RUZ_ZEL_SUBCORPUS_HAS_FIELD).String("MINI:Two").Byte(5),
       error_response(RUZ_ZEL_INVALID_FIELD)},
      {"dump match",
       Request(RUZ_ZEL_DUMP_SUBCORPUS).String("MINI:Two").Byte(RUZ_FIELD_MATCH).Int(0).Int(1),
       int_data(RUZ_DATA_INT_LIST, {1, 19})},
      {"dump matchend",
       Request(RUZ_ZEL_DUMP_SUBCORPUS).String("MINI:Two").Byte(RUZ_FIELD_MATCHEND).Int(1).Int(1),
       int_data(RUZ_DATA_INT_LIST, {20})},
      {"dump target",
       Request(RUZ_ZEL_DUMP_SUBCORPUS).String("MINI:Two").Byte(RUZ_FIELD_TARGET).Int(0).Int(1),
       int_data(RUZ_DATA_INT_LIST, {2, -1})},
      {"dump missing keywords",
       Request(RUZ_ZEL_DUMP_SUBCORPUS).String("MINI:Two").Byte(RUZ_FIELD_KEYWORD).Int(0).Int(1),
       int_data(RUZ_DATA_INT_LIST, {-1, -1})},
      {"dump past the end",
       Request(RUZ_ZEL_DUMP_SUBCORPUS).String("MINI:Two").Byte(RUZ_FIELD_MATCH).Int(1).Int(2),
       error_response(RUZ_ZEL_OUT_OF_RANGE)},
      {"dump reversed",
       Request(RUZ_ZEL_DUMP_SUBCORPUS).String("MINI:Two").Byte(RUZ_FIELD_MATCH).Int(1).Int(0),
       error_response(RUZ_ZEL_OUT_OF_RANGE)},
      {"dump of an empty subcorpus",
       Request(RUZ_ZEL_DUMP_SUBCORPUS).String("MINI:None").Byte(RUZ_FIELD_MATCH).Int(0).Int(0),
       error_response(RUZ_ZEL_OUT_OF_RANGE)},
      {"dump invalid field",
       Request(RUZ_ZEL_DUMP_SUBCORPUS).String("MINI:Two").Byte(0x12).Int(0).Int(0),
       error_response(RUZ_ZEL_INVALID_FIELD)},
      {"drop a corpus", Request(RUZ_ZEL_DROP_SUBCORPUS).String("MINI"),
       error_response(RUZ_SYNTAX_ERROR)},
      {"drop", Request(RUZ_ZEL_DROP_SUBCORPUS).String("MINI:Two"), error_response(RUZ_STATUS_OK)},
      {"dropped", Request(RUZ_ZEL_SUBCORPUS_SIZE).String("MINI:Two"),
       error_response(RUZ_ZEL_NO_SUCH_CORPUS)},
      {"drop unknown", Request(RUZ_ZEL_DROP_SUBCORPUS).String("MINI:Two"),
       error_response(RUZ_ZEL_NO_SUCH_CORPUS)},
  };
  // All cases share this session, since what one command loads or drops has to be visible to the
  // next.
  std::unique_ptr<zel::ruz::Client> client = server_->Login("alice", "secret");
  for (const Case &c : cases) expect_same(client->Call(c.request), c.expected, c.what);
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);
}

}  // namespace
