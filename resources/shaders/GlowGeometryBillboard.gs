#version 450 core
// Billboards: the image as a camera-facing rectangle. Its longer side is `size`; the anchor
// pixel sits on the point.
//   u_P               mat4  view to clip
//   u_textureTransform vec4 image width, height, anchor x, anchor y in pixels (0: a square
//                           anchored at its centre)
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in vec4 v_viewPos[];
in float v_size[];
in vec4 v_color[];
uniform mat4 u_P;
uniform vec4 u_textureTransform;
out vec2 v_uv;
out vec4 g_color;
out vec3 g_normal;

void main() {
    vec2 image = u_textureTransform.xy;
    vec2 anchor = u_textureTransform.zw;
    if (!(image.x > 0.0 && image.y > 0.0)) {
        image = vec2(1.0);
        anchor = vec2(0.5);
    }
    float scale = v_size[0] / max(image.x, image.y);
    for (int i = 0; i < 4; ++i) {
        vec2 pixel = vec2((i & 1) == 0 ? 0.0 : image.x, (i & 2) == 0 ? image.y : 0.0);
        vec2 offset = vec2(pixel.x - anchor.x, anchor.y - pixel.y) * scale;
        v_uv = pixel / image;
        g_color = v_color[0];
        g_normal = vec3(0.0, 0.0, 1.0);
        gl_Position = u_P * (v_viewPos[0] + vec4(offset, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
