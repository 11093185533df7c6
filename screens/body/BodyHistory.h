#pragma once

// What a body series held some days ago, for the report's 7, 30 and 90-day changes. Three rules
// keep the change a true one:
// - The value in effect on day D is the one of the latest date on or before D. Taking the first
//   entry on or after the day instead reported "0.0" for a value that had changed (a waist of
//   0.80 m forty days ago and 0.83 m today read 0.0 over 7 and 30 days): a wrong figure.
// - Days are calendar days, each value's the one it was entered for, however the time zone or
//   daylight saving moved since. A target counted in plain seconds from midnight falls an hour
//   off midnight across a daylight-saving change, so an entry of the very day was compared as
//   the day before or after, and the change was taken from the wrong value.
// - The entries are compared by date whatever their order. A clock set back leaves a value
//   entered later with an earlier date after the others; walking the list from its end and
//   stopping at the first older date then took a value that was not in effect on the day.
// Where every entry is later than the day, the oldest one stands for it, so a series younger than
// the window shows its change since it began (+3.0 over 90 days for that waist) and a single
// entry a change of 0.0.

#include "platform/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <vector>

struct BodyEntry;

// The value in effect `days` calendar days before the local day of `now`, or the oldest value when
// none is of that day or earlier; none only for an empty series. The entries may stand in any
// order (a clock set back leaves a later date before an earlier one); of two of one date, the
// later entered counts.
std::optional<float> bodyValueDaysAgo(const std::vector<BodyEntry>& entries, uint32_t days,
                                      platform::Date now);
