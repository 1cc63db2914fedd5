/*
 * Keeps the one table of pointer holders and runs a bank's rows in table order. It stores only a
 * view, so the caller's rows must outlive their use.
 */
#include "world/bank_pointers.h"

namespace {

std::span<const BankPointerRow> g_rows;

}  // namespace

void SetBankPointerTable(std::span<const BankPointerRow> rows) { g_rows = rows; }

std::span<const BankPointerRow> BankPointerTable() { return g_rows; }

void ReleaseBankPointers(const PartBank& bank) {
  for (const BankPointerRow& row : g_rows) {
    if (row.bank == &bank && row.release != nullptr) row.release();
  }
}

void RenewBankPointers(const PartBank& bank) {
  for (const BankPointerRow& row : g_rows) {
    if (row.bank == &bank && row.renew != nullptr) row.renew();
  }
}
