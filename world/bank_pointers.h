// Pointers into the part banks, and how each is renewed.
//
// A bank's block is replaced when its part is loaded or emptied, moved when
// an edit grows it, and freed when the world goes. Whatever keeps a pointer
// into the block (a table of records, a driver's base, a selection) must
// follow in the same step, or it reads freed memory. Each row of the table
// names one such holder and the functions that let go of the block before it
// goes and renew the pointer from the bank as it then is (or point it at
// nothing). The program's assembly hands the table over; every function that
// replaces, moves or frees a bank's block runs the bank's rows.
#pragma once

#include <cstdint>
#include <span>

#include "world/part_banks.h"

struct BankPointerRow {
  const PartBank* bank;
  // What keeps pointers into the bank; for readers, and named by tests.
  const char* holder;
  // Before the block is freed, replaced or moved: stop using it (null when
  // the holder needs nothing). A driver that reads the bank from another
  // thread lets go here.
  void (*release)();
  // After: the pointers follow the bank as it now is, or point at nothing
  // when the bank no longer holds what they named. Run again and again, it
  // changes nothing; it never replaces or moves a bank itself.
  void (*renew)();
};

// The table the program runs (rows of one bank in the order they must run).
void SetBankPointerTable(std::span<const BankPointerRow> rows);
std::span<const BankPointerRow> BankPointerTable();

// Runs the release functions of the bank's rows, then, after the caller has
// changed the block, the renew functions. The bank primitives of
// part_banks.h call them; code that changes a block or its content another
// way calls them itself.
void ReleaseBankPointers(const PartBank& bank);
void RenewBankPointers(const PartBank& bank);

// The bank's block is about to be replaced or edited: the release functions
// run now and the renew functions when the object goes, on every way out.
class BankChange {
 public:
  explicit BankChange(const PartBank& bank) : bank_(bank) { ReleaseBankPointers(bank_); }
  ~BankChange() { RenewBankPointers(bank_); }
  BankChange(const BankChange&) = delete;
  BankChange& operator=(const BankChange&) = delete;

 private:
  const PartBank& bank_;
};
