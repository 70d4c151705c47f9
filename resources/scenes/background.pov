// The panel's background: the powder-coated front with the static knob bodies, the lever slot, the jack
// socket, the soft-clip lamp bezel, the toggle tracks and the meter window. Legends are printed on it
// afterwards by the art tool. Rendered at 1800 x 1000.
#include "common.inc"
#include "layout.inc"

PanelCamera(0, 0, 900, 500)
Lights()

// The front panel, with the recesses cut into it.
difference {
    box { <-100, 100, 0>, <1000, -600, 20> }
    // Lever slot.
    object { RoundedSlab(LeverX, (SlotTop + SlotBottom) / 2, 7, SlotBottom - SlotTop, 9, 3.5, 8) }
    // Toggle tracks, shallow pockets.
    object { RoundedSlab(ModeX + ModeW / 2, ModeY + ModeH / 2, ModeW, ModeH, 2.2, ModeH / 2, 1.2) }
    object { RoundedSlab(PhaseX + PhaseW / 2, PhaseY + PhaseH / 2, PhaseW, PhaseH, 2.2, PhaseH / 2, 1.2) }
    // Meter window and lamp well.
    object { RoundedSlab(MeterX + MeterW / 2, MeterY + MeterH / 2, MeterW, MeterH, 2.0, 4, 1.0) }
    cylinder { P(LampX, LampY, -1), P(LampX, LampY, 2.0), 6.2 }
    texture { PowderCoat }
}
// Inside the recesses.
box { P(LeverX - 4, SlotTop - 4, 6), P(LeverX + 4, SlotBottom + 4, 7) texture { BlackRubber } }
box { P(MeterX, MeterY, 0.9), P(MeterX + MeterW, MeterY + MeterH, 1.0) texture { DarkGlass } }
cylinder { P(LampX, LampY, 1.9), P(LampX, LampY, 2.0), 6.2 texture { DarkGlass } }
torus { 6.6, 0.8 rotate x * 90 translate P(LampX, LampY, -0.2) texture { Chrome } }
// Toggle track floors: a slightly darker coat.
object { RoundedSlab(ModeX + ModeW / 2, ModeY + ModeH / 2, ModeW - 0.2, ModeH - 0.2, 0.1, ModeH / 2 - 0.1, 1.25)
         texture { PowderCoat pigment { color rgb <0.82, 0.825, 0.83> } } }
object { RoundedSlab(PhaseX + PhaseW / 2, PhaseY + PhaseH / 2, PhaseW - 0.2, PhaseH - 0.2, 0.1, PhaseH / 2 - 0.1, 1.25)
         texture { PowderCoat pigment { color rgb <0.82, 0.825, 0.83> } } }

// The jack socket: a hex nut, a collar and the hole.
difference {
    union {
        prism { linear_sweep linear_spline 0, 2.2, 7,
                <8.6, 0>, <4.3, 7.45>, <-4.3, 7.45>, <-8.6, 0>, <-4.3, -7.45>, <4.3, -7.45>, <8.6, 0>
                rotate -x * 90 rotate z * 15 translate P(SocketX, SocketY, 0) texture { Machined } }
        cylinder { P(SocketX, SocketY, -2.2), P(SocketX, SocketY, -4.4), 5.6 texture { Chrome } }
    }
    cylinder { P(SocketX, SocketY, 1), P(SocketX, SocketY, -6), 3.1 texture { BlackRubber } }
}

// The knob bodies.
#for (K, 0, 6)
    object { KnobBody(KnobX[K], KnobY[K], KnobR[K]) }
#end
