// The marks of the selected annotation: its outline and, unless it is locked, the move, rotate
// and resize handles, and for a line or arrow its end and thickness handles. Handles carry
// `data-handle`, which the layer reads on a press.
import { memo } from "react";
import { HANDLES, type Handle } from "./geometry";
import { lineEnds, type Annotation } from "./model";

const BLUE = "hsl(213, 94%, 62%)";

export const HANDLE_CURSORS: Readonly<Record<Handle, string>> = {
  nw: "nwse-resize",
  se: "nwse-resize",
  ne: "nesw-resize",
  sw: "nesw-resize",
  n: "ns-resize",
  s: "ns-resize",
  e: "ew-resize",
  w: "ew-resize",
};

function handlePoint(h: Handle, x: number, y: number, w: number, hh: number) {
  const px = h.includes("w") ? x : h.includes("e") ? x + w : x + w / 2;
  const py = h.includes("n") ? y : h.includes("s") ? y + hh : y + hh / 2;
  return { px, py };
}

export const SelectionMarks = memo(function SelectionMarks({ a, W, H }: { a: Annotation; W: number; H: number }) {
  if (a.type === "sticky-note") return null;
  const x = a.x * W;
  const y = a.y * H;
  const w = a.width * W;
  const h = a.height * H;
  const cx = x + w / 2;
  const cy = y + h / 2;
  const rotation = a.rotation ?? 0;
  const locked = a.locked === true;
  const isLine = a.type === "line" || a.type === "arrow";
  const ends = isLine ? lineEnds(a) : null;
  return (
    <g data-selection-marks={a.id} transform={rotation ? `rotate(${rotation} ${cx} ${cy})` : undefined}>
      <rect
        x={x}
        y={y}
        width={w}
        height={h}
        rx={2}
        fill="none"
        stroke="rgba(59,130,246,0.3)"
        strokeWidth={3}
        pointerEvents="none"
      />
      <rect x={x} y={y} width={w} height={h} rx={2} fill="none" stroke={BLUE} strokeWidth={1} pointerEvents="none" />
      {!locked && (
        <>
          <g data-handle="move" style={{ cursor: "move" }}>
            <line x1={cx - 8} x2={cx + 8} y1={cy} y2={cy} stroke={BLUE} strokeOpacity={0.35} strokeWidth={1} />
            <line x1={cx} x2={cx} y1={cy - 8} y2={cy + 8} stroke={BLUE} strokeOpacity={0.35} strokeWidth={1} />
            <circle cx={cx} cy={cy} r={5} fill={BLUE} stroke="#ffffff" strokeWidth={1.5} />
          </g>
          <g data-handle="rotate" style={{ cursor: "grab" }}>
            <line x1={cx} x2={cx} y1={y} y2={y - 20} stroke={BLUE} strokeWidth={1} />
            <circle cx={cx} cy={y - 24} r={5} fill="#ffffff" stroke={BLUE} strokeWidth={1.5} />
          </g>
          {HANDLES.map((handle) => {
            const { px, py } = handlePoint(handle, x, y, w, h);
            return (
              <circle
                key={handle}
                data-handle={handle}
                cx={px}
                cy={py}
                r={handle.length === 2 ? 4 : 3}
                fill="#ffffff"
                stroke={BLUE}
                strokeWidth={1.5}
                style={{ cursor: HANDLE_CURSORS[handle] }}
              />
            );
          })}
        </>
      )}
      {!locked && ends && (
        <LineHandles
          sx={ends.start.x * W}
          sy={ends.start.y * H}
          ex={ends.end.x * W}
          ey={ends.end.y * H}
          stroke={a.strokeWidth ?? 2}
        />
      )}
    </g>
  );
});

function LineHandles({ sx, sy, ex, ey, stroke }: { sx: number; sy: number; ex: number; ey: number; stroke: number }) {
  return (
    <g>
      <line
        x1={sx}
        y1={sy}
        x2={ex}
        y2={ey}
        stroke={BLUE}
        strokeOpacity={0.18}
        strokeWidth={stroke + 10}
        strokeLinecap="round"
        pointerEvents="none"
      />
      <circle
        data-handle="line-start"
        cx={sx}
        cy={sy}
        r={5}
        fill="#ffffff"
        stroke={BLUE}
        strokeWidth={1.5}
        style={{ cursor: "crosshair" }}
      />
      <circle
        data-handle="line-end"
        cx={ex}
        cy={ey}
        r={5}
        fill="#ffffff"
        stroke={BLUE}
        strokeWidth={1.5}
        style={{ cursor: "crosshair" }}
      />
      <circle
        data-handle="thickness"
        cx={(sx + ex) / 2}
        cy={(sy + ey) / 2}
        r={3.5}
        fill={BLUE}
        stroke="#ffffff"
        strokeWidth={1}
        style={{ cursor: "ns-resize" }}
      />
    </g>
  );
}
