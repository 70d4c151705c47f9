#pragma once

// Whether an X server answers at $DISPLAY (a variable alone is not a display).
bool xServerAnswers();
