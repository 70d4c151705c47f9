#pragma once

#include "engine/FirOversampler.h"
#include "engine/IirOversampler.h"
