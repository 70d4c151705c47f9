// One knob's pointer mark, frame by frame: run as an animation over frames 0..255 with Knob set on the
// command line (Declare=Knob=0..6). Each frame looks at the frame's own rectangle of the art table; only
// the mark is drawn, over transparency, lit as the panel is.
#include "common.inc"
#include "layout.inc"

#declare F = frame_number;
PanelCamera(FrameX[Knob][F], FrameY[Knob][F], FrameW[Knob], FrameH[Knob])
Lights()
object { PointerMark(KnobX[Knob], KnobY[Knob], KnobR[Knob], KnobPointerRadius[Knob], PointerAngle[F]) }
