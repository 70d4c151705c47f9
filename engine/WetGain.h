#pragma once

namespace boomcurl
{
// Level compensation of the folded path, in dB: keeps the folded band close to the level of the dry high
// band across `amount`, `squash` and `drive`, per fold mode.
float wetGainDb(float amountPercent, float squashPercent, float driveDb, bool bipolar) noexcept;
} // namespace boomcurl
