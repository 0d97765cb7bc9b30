// AddQueue: feeds the values of one positional attribute to its
// PositionalBuilder on a thread of its own, so that the lexicons of several
// attributes grow in parallel with each other and with the parsing of the
// input.
#ifndef ZEL_TOOLS_ENCODE_ADD_QUEUE_H_
#define ZEL_TOOLS_ENCODE_ADD_QUEUE_H_

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "cl/positional_builder.h"

namespace zel::encode {

class AddQueue {
 public:
  explicit AddQueue(cl::PositionalBuilder *builder);
  ~AddQueue();  // waits for the values handed over so far
  AddQueue(const AddQueue &) = delete;
  AddQueue &operator=(const AddQueue &) = delete;

  // Copies |value|; it is added to the builder later, in order.
  void Add(std::string_view value) {
    Batch &b = *current_;
    b.text.insert(b.text.end(), value.begin(), value.end());
    b.ends.push_back(static_cast<uint32_t>(b.text.size()));
    if (b.ends.size() == kBatchTokens || b.text.size() >= kBatchBytes) HandOver();
  }

  // Waits until every value given to Add() is in the builder. False if the
  // builder refused one (the later ones are dropped then).
  bool Drain();

 private:
  static constexpr size_t kBatchTokens = 1 << 14;
  // A batch is handed over once its text passes this size, so that the
  // 32-bit ends suffice: the values queued are shorter than 2 GB (the
  // caller adds longer ones directly, where they are refused).
  static constexpr size_t kBatchBytes = size_t{1} << 24;
  static constexpr size_t kBatchesInFlight = 8;
  static constexpr size_t kSlotDistance = 32, kStringDistance = 16;  // prefetching, in values

  struct Batch {
    std::vector<char> text;      // the values, one after the other
    std::vector<uint32_t> ends;  // end of each value in text
  };

  void HandOver();
  void Run();

  cl::PositionalBuilder *builder_;
  std::unique_ptr<Batch> current_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> full_;    // guarded by mu_
  std::vector<std::unique_ptr<Batch>> spare_;  // guarded by mu_
  size_t in_flight_ = 0;                       // batches handed over, not done; mu_
  bool stop_ = false;                          // mu_
  bool failed_ = false;                        // mu_
  std::vector<std::string_view> values_;       // of the batch being added; worker only
  std::vector<uint32_t> hashes_;
  std::thread worker_;
};

}  // namespace zel::encode

#endif  // ZEL_TOOLS_ENCODE_ADD_QUEUE_H_
