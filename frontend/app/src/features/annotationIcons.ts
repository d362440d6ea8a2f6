// The icon of each annotation kind, shared by the layer list and the tool rail.
import {
  Circle,
  Diamond,
  Hexagon,
  Highlighter,
  Minus,
  MoveUpRight,
  Pencil,
  Signature,
  Square,
  SquareDashed,
  StickyNote,
  Strikethrough,
  Triangle,
  Type,
  Underline,
  type LucideIcon,
} from "lucide-react";
import type { AnnotationType } from "./annotations/model";

export const KIND_ICONS: Readonly<Record<AnnotationType, LucideIcon>> = {
  highlight: Highlighter,
  underline: Underline,
  strikethrough: Strikethrough,
  "sticky-note": StickyNote,
  text: Type,
  freehand: Pencil,
  rectangle: Square,
  ellipse: Circle,
  triangle: Triangle,
  diamond: Diamond,
  polygon: Hexagon,
  line: Minus,
  arrow: MoveUpRight,
  signature: Signature,
  redact: SquareDashed,
};
