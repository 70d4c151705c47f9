// The lever handle at its 61 heights (an animation over frames 0..60): a satin chrome cap with a dark
// grip line, seen straight on, over transparency. With Shadow=1 the handle is invisible and a white
// plane catches its shadow instead (the art tool turns that into the shadow picture).
#include "common.inc"
#include "layout.inc"

#ifndef (Shadow) #declare Shadow = 0; #end
#ifdef (HandleFrame) #declare F = HandleFrame; #else #declare F = frame_number; #end
#declare HY = 398 - 5 * F;

#if (Shadow)
    PanelCamera(656.5, HY - 16.5, 43, 33.5)
#else
    PanelCamera(659, HY - 15.5, 41, 31)
#end
Lights()

#declare Handle = union {
    // Stem into the slot.
    box { P(LeverX - 2.2, HY - 2.2, 6), P(LeverX + 2.2, HY + 2.2, -4) texture { Machined } }
    // The cap: a rounded slab with a bevelled top.
    object { RoundedSlab(LeverX, HY, 26, 14, 7, 4.2, -3) texture { Chrome } }
    object { RoundedSlab(LeverX, HY, 23, 11, 1.4, 3.2, -10) texture { Chrome normal { bumps 0.015 scale 0.3 } } }
    box { P(LeverX - 11, HY - 0.6, -11.3), P(LeverX + 11, HY + 0.6, -11.5) texture { BlackRubber } }
};

#if (Shadow)
    object { Handle no_image }
    plane { z, 0 texture { pigment { color rgb 1 } finish { ambient 0 diffuse 1 } } }
#else
    object { Handle }
#end
