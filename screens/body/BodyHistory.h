#pragma once

// What a body series held some days ago, for the report's 7, 30 and 90-day changes. Days are
// calendar days, each value's the one it was entered for: the value in effect on day D is the one
// of the latest date on or before D, however the time zone or daylight saving moved since. Taking
// the window's first entry instead reported "0.0" for a value that had changed (a waist of 0.80 m
// forty days ago and 0.83 m today read 0.0 over 30 days), and a target counted in plain seconds
// falls an hour off midnight across a daylight-saving change, comparing with the wrong day.

#include "platform/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <vector>

struct BodyEntry;

// The value in effect `days` calendar days before the local day of `now`; none when no entry is
// of that day or earlier. The entries may stand in any order (a clock set back leaves a later date
// before an earlier one); of two of one date, the later entered counts.
std::optional<float> bodyValueDaysAgo(const std::vector<BodyEntry>& entries, uint32_t days,
                                      platform::Date now);
