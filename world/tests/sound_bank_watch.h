// The program's bank pointer table with the sounds bank's row watched: a
// test sees every let-go (the drivers stopped and handed null) and every
// bank the drivers are handed, instead of the drivers themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "world/bank_pointers.h"

class SoundBankWatch {
 public:
  // `stopped` runs at each let-go, `handed` with each bank handed over
  // (null with the let-go, the bank or null after the change).
  SoundBankWatch(std::function<void()> stopped, std::function<void(const std::uint8_t*)> handed)
      : program_(BankPointerTable()) {
    stopped_ = std::move(stopped);
    handed_ = std::move(handed);
    for (const BankPointerRow& row : program_) {
      if (row.bank != &SoundBank) rows_.push_back(row);
    }
    rows_.push_back(BankPointerRow{&SoundBank, "the test's sound drivers", LetGo, Hand});
    SetBankPointerTable(rows_);
  }
  ~SoundBankWatch() { SetBankPointerTable(program_); }
  SoundBankWatch(const SoundBankWatch&) = delete;
  SoundBankWatch& operator=(const SoundBankWatch&) = delete;

 private:
  static void LetGo() {
    if (stopped_) stopped_();
    if (handed_) handed_(nullptr);
  }
  static void Hand() {
    if (handed_) handed_(SoundBank.used > 0 ? SoundBank.buffer : nullptr);
  }
  static inline std::function<void()> stopped_;
  static inline std::function<void(const std::uint8_t*)> handed_;
  std::span<const BankPointerRow> program_;
  std::vector<BankPointerRow> rows_;
};
