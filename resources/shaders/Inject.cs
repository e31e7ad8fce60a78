#version 450 core
// Burns counting points into the mask: one invocation per point of the storage buffer at
// binding 3, point i = x + y * grid.x + z * grid.x * grid.y; the point, moved into mask texel
// coordinates by u_iTransform, gives its texel of the mask image at unit 2 the mask value.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(r16, binding = 2) uniform writeonly image3D u_maskImage;
layout(std430, binding = 3) readonly buffer Points { float u_points[]; };
uniform int u_pointCount;
uniform mat4 u_iTransform;
uniform ivec3 u_grid;
uniform float u_maskValue;

void main() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(id, u_grid))) return;
    int i = id.x + id.y * u_grid.x + id.z * u_grid.x * u_grid.y;
    if (i >= u_pointCount) return;
    vec3 p = vec3(u_points[3 * i], u_points[3 * i + 1], u_points[3 * i + 2]);
    ivec3 texel = ivec3(floor((u_iTransform * vec4(p, 1.0)).xyz));
    if (any(lessThan(texel, ivec3(0))) || any(greaterThanEqual(texel, imageSize(u_maskImage)))) return;
    imageStore(u_maskImage, texel, vec4(u_maskValue, 0.0, 0.0, 0.0));
}
