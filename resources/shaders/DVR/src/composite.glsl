
// The pass's entry: cast this block's ray segment and composite it with what the target
// holds at this pixel (the target is bound for reading as well as written; the renderer puts
// a texture barrier between blocks).
void main() {
    ivec3 voxels = textureSize(u_volume, 0);
    u_stepSize = 0.5 * clamp(u_stepScale, 1.0, 2.0) / float(max(max(voxels.x, voxels.y), max(voxels.z, 1)));
    vec4 gathered = texelFetch(u_target, ivec2(gl_FragCoord.xy), 0);
    if (u_slice != 0) {
        // Blocks do not overlap: at most one of them covers a pixel of the slice.
        vec4 sliced = SliceSample();
        o_target = sliced.a > 0.0 ? sliced : gathered;
        return;
    }
#ifndef COMPOSITE_MAX
    // The blocks in front already cover this pixel: what lies behind adds less than one part
    // in 255, as a ray stops inside a block.
    if (gathered.a >= 0.996) {
        o_target = gathered;
        return;
    }
    g_frontTransmittance = 1.0 - gathered.a;
#endif
    if (u_useRayColorMap != 0) g_rayInverse = inverse(u_rayTransform);
    CastRay();
#ifdef COMPOSITE_MAX
    o_target = max(gathered, o_color);
#else
    o_target = gathered + (1.0 - gathered.a) * o_color;
#endif
}
