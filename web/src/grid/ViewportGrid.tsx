// The stage's grid of cells: rows × columns of equal cells, each a stack
// viewport, the maximized display of one cell (the others hidden but kept),
// and the active cell's frame in a grid of several cells.

import { ViewportCell } from '../cell/ViewportCell';
import type { CellCallbacks, CellSeries, DsaState } from '../cell/cellTypes';
import { cellPlace, cellViewportId } from './layouts';
import type { Layout } from './layouts';
import '../styles/viewer.css';

export interface ViewportGridProps extends CellCallbacks {
  layout: Layout;
  /** The start screen: nothing is loaded. */
  start: boolean;
  /** Exactly rows × cols entries in reading order; null for an empty cell. */
  cells: ReadonlyArray<CellSeries | null | undefined>;
  active: number;
  /** The application's close-all counter. */
  generation: number;
  cine?: { cell: number; fps: number } | null;
  priors?: ReadonlyArray<string | null | undefined>;
  otherPatients?: ReadonlyArray<boolean | undefined>;
  maximized?: number | null;
  dsa?: DsaState | null;
}

export function gridClasses(start: boolean, multi: boolean, maximized: boolean): string {
  return ['grid', start && 'start', multi && 'multi', maximized && 'maximized'].filter(Boolean).join(' ');
}

export function ViewportGrid(props: ViewportGridProps) {
  const { layout, start, cells, active, generation, cine, priors, otherPatients, maximized, dsa } = props;
  const multi = cells.length > 1 && !start;
  const isMaximized = maximized !== undefined && maximized !== null;
  return (
    <div
      className={gridClasses(start, multi, isMaximized)}
      style={{
        gridTemplateRows: `repeat(${layout.rows}, minmax(0, 1fr))`,
        gridTemplateColumns: `repeat(${layout.cols}, minmax(0, 1fr))`,
      }}
    >
      {cells.map((entry, n) => {
        const viewportId = cellViewportId(generation, n, !entry);
        return (
          <ViewportCell
            key={viewportId}
            index={n}
            viewportId={viewportId}
            series={entry ?? null}
            startScreen={start}
            active={n === active}
            multi={multi}
            cineFps={cine && cine.cell === n ? cine.fps : null}
            prior={priors?.[n] ?? null}
            otherPatient={otherPatients?.[n] ?? false}
            place={cellPlace(n, layout.cols)}
            maximizedFrom={maximized === n ? layout.label : null}
            dsa={dsa && dsa.cell === n ? dsa : null}
            onActivate={props.onActivate}
            onViewport={props.onViewport}
            onImage={props.onImage}
            onError={props.onError}
            onMenu={props.onMenu}
            onMaximize={props.onMaximize}
            onWindow={props.onWindow}
            onDsa={props.onDsa}
            onCineFps={props.onCineFps}
            onCineStop={props.onCineStop}
          />
        );
      })}
    </div>
  );
}
