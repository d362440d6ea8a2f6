// Moving and resizing an annotation from the panel's position fields: the new box and the
// annotation's own geometry mapped from the old box into it, as one patch.
import type { Annotation, Point, Rect } from "../annotations/model";

/** The smallest width or height the fields can give (0.1 % of the page). */
export const MIN_BOX_SIDE = 0.001;

/** The patch that gives `a` the box `next` (fractions), carrying its points and rects along. */
export function reboxPatch(a: Annotation, next: Rect): Partial<Annotation> {
  const box: Rect = {
    x: next.x,
    y: next.y,
    width: Math.max(MIN_BOX_SIDE, next.width),
    height: Math.max(MIN_BOX_SIDE, next.height),
  };
  const patch: Partial<Annotation> = { ...box };
  if (!(a.width > 0 && a.height > 0)) return patch;
  const sx = box.width / a.width;
  const sy = box.height / a.height;
  const point = (p: Point): Point => ({ x: box.x + (p.x - a.x) * sx, y: box.y + (p.y - a.y) * sy });
  const rect = (r: Rect): Rect => ({ ...point(r), width: r.width * sx, height: r.height * sy });
  if (a.points) patch.points = a.points.map(point);
  if (a.shapePoints) patch.shapePoints = a.shapePoints.map(point);
  if (a.startPoint) patch.startPoint = point(a.startPoint);
  if (a.endPoint) patch.endPoint = point(a.endPoint);
  if (a.rects) patch.rects = a.rects.map(rect);
  return patch;
}
