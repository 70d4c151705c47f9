// The patch cable: Part = 0 the plug in its socket, 1 the cord hanging from it, 2 the shadow of both (a
// white plane catching it, the objects invisible), 3 the loose end shown while the cable is unplugged.
#include "common.inc"
#include "layout.inc"

#declare PartX = array[4] { 865.5, 871, 858.5, 860 };
#declare PartY = array[4] { 26, 53.5, 18.5, 24 };
#declare PartW = array[4] { 17, 15.5, 41.5, 32 };
#declare PartH = array[4] { 33, 446.5, 481.5, 162 };
PanelCamera(PartX[Part], PartY[Part], PartW[Part], PartH[Part])
Lights()

#declare CordX = 878.75;
// The plug: a chrome barrel out of the socket, a black boot bending down into the cord.
#declare Plug = union {
    cylinder { P(SocketX, SocketY, -4.4), P(SocketX, SocketY, -16), 6.4 texture { Chrome } }
    torus { 5.6, 0.9 rotate x * 90 translate P(SocketX, SocketY, -16) texture { Chrome } }
    sphere_sweep { cubic_spline 5,
        P(SocketX, SocketY - 4, -16), 5.2,
        P(SocketX, SocketY, -16.5), 5.2,
        P(SocketX + 2.5, SocketY + 12, -15), 4.4,
        P(CordX, SocketY + 22, -10), 3.6,
        P(CordX, SocketY + 40, -7), 3.4
        texture { BlackRubber } }
};
// (A cubic spline sweep is drawn between its second and its last but one point.)
#declare Cord = sphere_sweep { cubic_spline 6,
    P(CordX, 40, -9), 3.4,
    P(CordX, 56, -8), 3.4,
    P(CordX + 0.4, 200, -5.5), 3.4,
    P(CordX - 0.3, 420, -4.5), 3.4,
    P(CordX, 520, -4.2), 3.4,
    P(CordX, 600, -4.2), 3.4
    texture { BlackRubber normal { gradient y 0.08 scale 1.6 } } };
// The loose end: the cord rising from below and the plug hanging beside the socket.
#declare Loose = union {
    sphere_sweep { cubic_spline 6,
        P(CordX, 230, -4.6), 3.4,
        P(CordX, 190, -4.8), 3.4,
        P(CordX - 1, 120, -6), 3.4,
        P(CordX - 6, 80, -7), 3.6,
        P(868.5, 58, -7), 4.4,
        P(868, 44, -7), 4.4
        texture { BlackRubber } }
    cylinder { P(868, 56, -7), P(868, 36, -7), 5.2 texture { BlackRubber } }
    cylinder { P(868, 36, -7), P(868, 32, -7), 5.6 texture { Chrome } }
    cylinder { P(868, 32, -7), P(868, 27, -7), 1.9 texture { Chrome } }
    sphere { P(868, 26.6, -7), 1.5 texture { Chrome } }
};

#switch (Part)
    #case (0) object { Plug } #break
    #case (1) object { Cord } #break
    #case (2)
        union { object { Plug } object { Cord } no_image }
        plane { z, 0 texture { pigment { color rgb 1 } finish { ambient 0 diffuse 1 } } }
    #break
    #case (3) object { Loose } #break
#end
