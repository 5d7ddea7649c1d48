#pragma once

#include "run/run_state.h"

namespace vestra {

/// Reads records of eight items from the log open on channel 1 into a fresh
/// transaction table (Kind, User and FileName of rows 1 to 500), sets the transaction
/// count and UploadsOnly, and shows the loading message on row 16 (and on row 17 when
/// the 500-record limit stopped the loading). Leaves channel 1 open.
void LoadTransactions(RunState& state);

/// True for the uploads-only switch, "/U" or "/u" exactly.
bool IsUploadsSwitch(const Text& word);

}  // namespace vestra
