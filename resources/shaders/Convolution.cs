#version 450 core
// Counting, first pass: one channel of the volume texture on unit 6, smoothed by a Gaussian
// window of u_kernelSize voxels (at most five taps per axis, spread over the window), over
// the region from u_min of size u_resultSize. Each result voxel gets the smoothed value as a
// fraction of the sample range; the threshold is applied by the distance pass.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(r8, binding = 1) uniform writeonly image3D u_result;
uniform sampler3D u_voxels;
uniform ivec3 u_kernelSize;
uniform ivec3 u_resultSize;
uniform ivec3 u_inputSize;
uniform ivec3 u_min;
uniform int u_channel;
uniform float u_threshold;

// Up to five tap offsets on one axis for a window of `size` voxels, with their weights.
int Taps(int size, out int offsets[5], out float weights[5]) {
    int radius = size / 2;
    if (radius <= 0) {
        offsets[0] = 0;
        weights[0] = 1.0;
        return 1;
    }
    int count = min(2 * radius + 1, 5);
    int half_ = count / 2;
    for (int i = 0; i < count; ++i) {
        float t = float(i - half_) / float(half_);          // -1 .. 1
        offsets[i] = int(round(t * float(radius)));
        weights[i] = exp(-2.0 * t * t);                      // sigma: half the window's radius
    }
    return count;
}

void main() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(id, u_resultSize))) return;
    int ox[5], oy[5], oz[5];
    float wx[5], wy[5], wz[5];
    int nx = Taps(u_kernelSize.x, ox, wx);
    int ny = Taps(u_kernelSize.y, oy, wy);
    int nz = Taps(u_kernelSize.z, oz, wz);
    int channel = clamp(u_channel, 0, 3);
    ivec3 centre = u_min + id;
    ivec3 last = max(u_inputSize - 1, ivec3(0));
    float sum = 0.0, weight = 0.0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                ivec3 p = clamp(centre + ivec3(ox[i], oy[j], oz[k]), ivec3(0), last);
                float w = wx[i] * wy[j] * wz[k];
                sum += w * texelFetch(u_voxels, p, 0)[channel];
                weight += w;
            }
    float value = weight > 0.0 ? clamp(sum / weight, 0.0, 1.0) : 0.0;
    imageStore(u_result, id, vec4(value, 0.0, 0.0, 0.0));
}
