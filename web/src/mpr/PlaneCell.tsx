// One plane of the MPR view: the viewport, its label, slice and window, the
// slab note and the orientation letters.
import { forwardRef } from 'react';
import type { PlaneCorner } from './corners';

export interface PlaneCellProps {
  label: string;
  colour: string;
  corner: PlaneCorner;
  textShown: boolean;
  slabNote: string;
}

export const PlaneCell = forwardRef<HTMLDivElement, PlaneCellProps>(function PlaneCell(p, ref) {
  const m = p.corner.markers;
  return (
    <div className="mpr-cell" style={{ borderTopColor: p.colour }}>
      <div className="mpr-viewport" ref={ref} onContextMenu={(e) => e.preventDefault()} />
      <div className="mpr-label" style={{ color: p.colour }}>
        {p.label}
      </div>
      <div className="mpr-corner">
        {p.textShown && p.corner.slice && <div>{p.corner.slice}</div>}
        {p.textShown && p.corner.window && <div>{p.corner.window}</div>}
        {p.slabNote && <div className="mpr-slab-note">{p.slabNote}</div>}
      </div>
      {m && (
        <>
          <div className="marker top">{m.top}</div>
          <div className="marker right">{m.right}</div>
          <div className="marker bottom">{m.bottom}</div>
          <div className="marker left">{m.left}</div>
        </>
      )}
    </div>
  );
});
