#pragma once

// How far the GPS settings' base altitude goes either way, in metres: what the settings screen
// takes and what the settings file holds, so that what one stores the other reads back.
constexpr float kBaseAltitudeLimit = 20000.0f;
