#include "tools/encode/add_queue.h"

namespace zel::encode {

AddQueue::AddQueue(cl::PositionalBuilder *builder)
    : builder_(builder), current_(std::make_unique<Batch>()) {
  current_->ends.reserve(kBatchTokens);
  worker_ = std::thread([this] { Run(); });
}

AddQueue::~AddQueue() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void AddQueue::HandOver() {
  std::unique_lock<std::mutex> lock(mu_);
  // Bounded: the reader waits when the builder falls behind.
  changed_.wait(lock, [this] { return in_flight_ < kBatchesInFlight; });
  full_.push_back(std::move(current_));
  in_flight_++;
  if (!spare_.empty()) {
    current_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    current_ = std::make_unique<Batch>();
    current_->ends.reserve(kBatchTokens);
  }
  lock.unlock();
  changed_.notify_all();
}

bool AddQueue::Drain() {
  if (!current_->ends.empty()) HandOver();
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [this] { return in_flight_ == 0; });
  return !failed_;
}

void AddQueue::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !full_.empty(); });
    if (full_.empty()) return;  // stopped
    std::unique_ptr<Batch> batch = std::move(full_.front());
    full_.pop_front();
    bool failed = failed_;
    lock.unlock();
    // Hashing the whole batch first lets the lexicon fetch slots and
    // strings ahead of their use: rare words miss the cache, and the misses
    // overlap instead of coming one after the other.
    size_t n = batch->ends.size();
    values_.resize(n);
    hashes_.resize(n);
    for (size_t i = 0, start = 0; i < n; start = batch->ends[i++]) {
      values_[i] = std::string_view(batch->text.data() + start, batch->ends[i] - start);
      hashes_[i] = cl::LexiconBuilder::Hash(values_[i]);
    }
    for (size_t i = 0; i < n && !failed; i++) {
      if (i + kSlotDistance < n) builder_->PrefetchSlot(hashes_[i + kSlotDistance]);
      if (i + kStringDistance < n) builder_->PrefetchString(hashes_[i + kStringDistance]);
      failed = !builder_->Add(values_[i], hashes_[i]);
    }
    batch->text.clear();
    batch->ends.clear();
    lock.lock();
    failed_ = failed;
    spare_.push_back(std::move(batch));
    in_flight_--;
    changed_.notify_all();
  }
}

}  // namespace zel::encode
