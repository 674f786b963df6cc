#include "big_text.h"
#include "dither.h"
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The scene is drawn with Allegro's primitives on a canvas three times the
// screen size and then averaged down, which smooths every edge. Text goes on
// afterwards at screen size so it stays crisp.
namespace {

const int screen_w = 640, screen_h = 480;
const int ss = 3;  // supersampling factor

struct Point {
    double x, y;
};

int rgb(int r, int g, int b)
{
    return makecol32(r, g, b);
}

int mix(int a, int b, double t)
{
    return static_cast<int>(std::lround(a + (b - a) * t));
}

int mix_rgb(const int a[3], const int b[3], double t)
{
    return rgb(mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t));
}

int px(double v)
{
    return static_cast<int>(std::lround(v * ss));
}

// alpha 0..255; 255 draws solid.
void begin_alpha(int alpha)
{
    if (alpha >= 255) {
        solid_mode();
        return;
    }
    set_trans_blender(0, 0, 0, alpha);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
}

void fill_poly(BITMAP *bmp, const std::vector<Point> &pts, int colour, int alpha = 255)
{
    std::vector<int> flat;
    for (const Point &p : pts) {
        flat.push_back(px(p.x));
        flat.push_back(px(p.y));
    }
    begin_alpha(alpha);
    polygon(bmp, static_cast<int>(pts.size()), flat.data(), colour);
    solid_mode();
}

void disc(BITMAP *bmp, double x, double y, double r, int colour, int alpha = 255)
{
    begin_alpha(alpha);
    circlefill(bmp, px(x), px(y), px(r), colour);
    solid_mode();
}

std::vector<Point> ellipse_points(double cx, double cy, double rx, double ry, double angle)
{
    std::vector<Point> pts;
    const int n = 72;
    const double ca = std::cos(angle), sa = std::sin(angle);
    for (int i = 0; i < n; ++i) {
        double t = 2.0 * M_PI * i / n;
        double ex = rx * std::cos(t), ey = ry * std::sin(t);
        pts.push_back({cx + ex * ca - ey * sa, cy + ex * sa + ey * ca});
    }
    return pts;
}

// A straight stroke of a given width, as a polygon.
void thick_line(BITMAP *bmp, Point a, Point b, double w, int colour, int alpha = 255)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::sqrt(dx * dx + dy * dy);
    double nx = -dy / len * w / 2, ny = dx / len * w / 2;
    fill_poly(
        bmp,
        {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}},
        colour, alpha);
}

Point lerp(Point a, Point b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

void draw_background(BITMAP *bmp)
{
    const int top[3] = {14, 22, 42};
    const int bottom[3] = {34, 52, 78};
    const int glow[3] = {84, 108, 150};
    for (int y = 0; y < bmp->h; ++y) {
        double sy = double(y) / ss;
        for (int x = 0; x < bmp->w; ++x) {
            double sx = double(x) / ss;
            // Soft light over the table, as if from a lamp above it.
            double gx = (sx - 320) / 300, gy = (sy - 270) / 190;
            double g = 0.55 * std::exp(-(gx * gx + gy * gy) * 1.6);
            double t = sy / screen_h;
            int r = mix(mix(top[0], bottom[0], t), glow[0], g);
            int gr = mix(mix(top[1], bottom[1], t), glow[1], g);
            int b = mix(mix(top[2], bottom[2], t), glow[2], g);
            _putpixel32(bmp, x, y, rgb(r, gr, b));
        }
    }
}

// Table corners on screen: far edge narrower and higher than the near one.
const Point far_l{182, 236}, far_r{458, 236};
const Point near_l{96, 352}, near_r{544, 352};

void draw_table(BITMAP *bmp)
{
    // Shadow on the floor, then legs, then the apron and top.
    fill_poly(bmp, ellipse_points(320, 424, 250, 18, 0), rgb(0, 0, 0), 90);
    const int leg = rgb(46, 50, 60), leg_lit = rgb(78, 84, 98);
    for (double x : {128.0, 500.0}) {
        fill_poly(bmp, {{x, 360}, {x + 12, 360}, {x + 12, 422}, {x, 422}}, leg);
        fill_poly(bmp, {{x, 360}, {x + 3, 360}, {x + 3, 422}, {x, 422}}, leg_lit);
    }
    fill_poly(bmp, {{200, 366}, {440, 366}, {440, 372}, {200, 372}}, leg);
    fill_poly(bmp, {near_l, near_r, {near_r.x, near_r.y + 14}, {near_l.x, near_l.y + 14}},
              rgb(16, 44, 78));

    // White boundary, then the blue surface inset within it, shaded by depth.
    fill_poly(bmp, {far_l, far_r, near_r, near_l}, rgb(228, 234, 240));
    const int far_blue[3] = {28, 74, 124}, near_blue[3] = {38, 96, 156};
    const double edge_far = 0.022, edge_near = 0.028;
    const int bands = 24;
    for (int i = 0; i < bands; ++i) {
        double t0 = 0.02 + 0.965 * i / bands, t1 = 0.02 + 0.965 * (i + 1) / bands;
        Point l0 = lerp(far_l, near_l, t0), r0 = lerp(far_r, near_r, t0);
        Point l1 = lerp(far_l, near_l, t1), r1 = lerp(far_r, near_r, t1);
        double e0 = edge_far + (edge_near - edge_far) * t0,
               e1 = edge_far + (edge_near - edge_far) * t1;
        fill_poly(bmp, {lerp(l0, r0, e0), lerp(r0, l0, e0), lerp(r1, l1, e1), lerp(l1, r1, e1)},
                  mix_rgb(far_blue, near_blue, (t0 + t1) / 2));
    }
    // Centre line along the table's length.
    thick_line(bmp, lerp(far_l, far_r, 0.5), lerp(near_l, near_r, 0.5), 1.6, rgb(210, 220, 232));
}

void draw_net(BITMAP *bmp)
{
    const double depth = 0.46;  // a little past halfway: the far half looks smaller
    Point l = lerp(far_l, near_l, depth), r = lerp(far_r, near_r, depth);
    const double top = l.y - 24;
    const double post_l = l.x - 8, post_r = r.x + 8;
    // Mesh: a dark see-through band with a fine grid.
    fill_poly(bmp, {{post_l, top}, {post_r, top}, {post_r, l.y}, {post_l, l.y}}, rgb(10, 14, 24),
              120);
    for (double x = post_l; x <= post_r; x += 5)
        thick_line(bmp, {x, top}, {x, l.y}, 0.7, rgb(200, 206, 216), 70);
    for (double y = top + 4; y < l.y; y += 4)
        thick_line(bmp, {post_l, y}, {post_r, y}, 0.7, rgb(200, 206, 216), 70);
    fill_poly(bmp, {{post_l, top - 1}, {post_r, top - 1}, {post_r, top + 3}, {post_l, top + 3}},
              rgb(240, 242, 246));
    for (double x : {post_l, post_r})
        fill_poly(bmp, {{x - 3, top - 3}, {x + 3, top - 3}, {x + 3, l.y + 4}, {x - 3, l.y + 4}},
                  rgb(60, 64, 76));
}

void draw_paddle(BITMAP *bmp, Point centre, double angle, int rubber, int rubber_lit)
{
    // The handle points away from the blade along the tilt.
    const double ca = std::cos(angle), sa = std::sin(angle);
    Point grip_start{centre.x - sa * 34, centre.y + ca * 34};
    Point grip_end{centre.x - sa * 76, centre.y + ca * 76};
    thick_line(bmp, grip_start, grip_end, 15, rgb(150, 104, 62));
    thick_line(bmp, lerp(grip_start, grip_end, 0.05), lerp(grip_end, grip_start, 0.05), 6,
               rgb(198, 152, 102));
    disc(bmp, grip_end.x, grip_end.y, 7.5, rgb(150, 104, 62));

    fill_poly(bmp, ellipse_points(centre.x + 3, centre.y + 4, 40, 46, angle), rgb(0, 0, 0), 80);
    fill_poly(bmp, ellipse_points(centre.x, centre.y, 40, 46, angle), rgb(178, 130, 80));
    fill_poly(bmp, ellipse_points(centre.x, centre.y, 37, 43, angle), rubber);
    // A soft sheen on the rubber.
    fill_poly(
        bmp,
        ellipse_points(centre.x - 9 * ca + 10 * sa, centre.y - 14 * ca - 9 * sa, 18, 22, angle),
        rubber_lit, 90);
}

void draw_ball_and_trail(BITMAP *bmp)
{
    // The ball flies from the left paddle over the net on a gentle arc.
    const Point a{148, 206}, ctrl{300, 92}, b{432, 176};
    auto on_arc = [&](double t) {
        Point p = lerp(lerp(a, ctrl, t), lerp(ctrl, b, t), t);
        return p;
    };
    const int steps = 56;
    for (int i = 0; i < steps; ++i) {
        double t = double(i) / steps;
        Point p = on_arc(t * 0.97);
        double r = 1.5 + 6.5 * t;
        int alpha = static_cast<int>(8 + 150 * t * t * t);
        disc(bmp, p.x, p.y, r, rgb(255, 228, 160), alpha);
    }
    // Shadow on the table beneath the ball.
    fill_poly(bmp, ellipse_points(452, 300, 13, 4.5, 0), rgb(0, 0, 0), 100);
    disc(bmp, b.x, b.y, 10, rgb(206, 200, 184));
    disc(bmp, b.x - 1, b.y - 1, 8.6, rgb(246, 242, 230));
    disc(bmp, b.x - 3.5, b.y - 3.5, 3.2, rgb(255, 255, 255));
}

BITMAP *downsample(BITMAP *big)
{
    BITMAP *out = create_bitmap_ex(32, big->w / ss, big->h / ss);
    if (!out)
        return nullptr;
    for (int y = 0; y < out->h; ++y) {
        for (int x = 0; x < out->w; ++x) {
            int r = 0, g = 0, b = 0;
            for (int j = 0; j < ss; ++j) {
                for (int i = 0; i < ss; ++i) {
                    int c = _getpixel32(big, x * ss + i, y * ss + j);
                    r += getr32(c);
                    g += getg32(c);
                    b += getb32(c);
                }
            }
            const int n = ss * ss;
            _putpixel32(out, x, y, rgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    }
    return out;
}

void draw_prompt(BITMAP *bmp)
{
    // A dark rounded plate behind the prompt.
    set_trans_blender(0, 0, 0, 140);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    const int x0 = 130, x1 = 510, y0 = 438, y1 = 468, r = 15;
    rectfill(bmp, x0 + r, y0, x1 - r, y1, rgb(6, 10, 20));
    circlefill(bmp, x0 + r, y0 + r, r, rgb(6, 10, 20));
    circlefill(bmp, x1 - r, y0 + r, r, rgb(6, 10, 20));
    solid_mode();

    TextStyle style = {{255, 244, 214}, {250, 206, 140}, {0, 0, 0}, 0.0, {0, 0, 0}, 1, 1, 0.8};
    draw_big_text(bmp, "Press any key to start", screen_w / 2, y0 + 7 - 2, 2, style);
}

void draw_titles(BITMAP *bmp)
{
    TextStyle title = {{255, 226, 120}, {244, 128, 56}, {40, 22, 30}, 3.0, {0, 0, 0}, 5, 6, 0.45};
    draw_big_text(bmp, "Bolvex", screen_w / 2, 6, 10, title);
    TextStyle sub = {{190, 214, 240}, {150, 184, 224}, {0, 0, 0}, 0.0, {0, 0, 0}, 1, 1, 0.6};
    draw_big_text(bmp, "T A B L E   T E N N I S", screen_w / 2, 100, 2, sub);
}

}  // namespace

BITMAP *make_welcome_drawn(PALETTE pal)
{
    for (int i = 0; i < PAL_SIZE; ++i)
        set_pal_rgb(pal, i, 0, 0, 0);
    BITMAP *big = create_bitmap_ex(32, screen_w * ss, screen_h * ss);
    if (!big)
        return nullptr;
    draw_background(big);
    draw_table(big);
    draw_net(big);
    draw_paddle(big, {112, 200}, 0.42, rgb(196, 46, 38), rgb(255, 150, 130));
    draw_paddle(big, {548, 214}, -0.45, rgb(224, 96, 40), rgb(255, 190, 140));
    draw_ball_and_trail(big);
    BITMAP *out = downsample(big);
    destroy_bitmap(big);
    if (!out)
        return nullptr;
    draw_titles(out);
    draw_prompt(out);
    return out;
}

// The game shows the picture in 16 bits, which would cut its smooth backdrop
// into rings: it is dithered to colours a 16-bit screen shows as they are.
BITMAP *make_welcome(PALETTE pal)
{
    BITMAP *bmp = make_welcome_drawn(pal);
    if (bmp)
        dither_for_16_bits(bmp);
    return bmp;
}
