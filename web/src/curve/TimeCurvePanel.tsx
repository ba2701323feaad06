// The side panel of a time-intensity curve: its chart and its table of
// values. Escape anywhere in the window closes it.

import '../tags/tags.css';
import { useEscapeCloses } from '../display/useEscapeCloses';
import './curve.css';
import { chartBox, chartLayout, formatCurveValue, shortLabel } from './chart';
import type { TimeCurve } from './computeTimeCurve';

export interface TimeCurvePanelProps {
  curve: TimeCurve;
  onClose(): void;
}

function Chart({ curve }: { curve: TimeCurve }) {
  const layout = chartLayout(curve.points.map((p) => p.value));
  const unit = curve.unit ? ` ${curve.unit}` : '';
  return (
    <svg className="curve-chart" viewBox={`0 0 ${chartBox.width} ${chartBox.height}`} role="img" aria-label="กราฟค่าเฉลี่ยตามเวลา">
      {layout.grid.map((line, i) => (
        <g key={i}>
          <line className="curve-grid" x1={chartBox.left} x2={chartBox.width - chartBox.right} y1={line.y} y2={line.y} />
          <text className="curve-tick" x={40} y={line.y + 4} textAnchor="end">
            {formatCurveValue(line.value)}
          </text>
        </g>
      ))}
      <polyline className="curve-line" points={layout.points.map((p) => `${p.x},${p.y}`).join(' ')} />
      {layout.points.map((p, k) => (
        <circle key={k} className="curve-dot" cx={p.x} cy={p.y} r={3.5}>
          <title>{`${curve.points[k].label}: ${formatCurveValue(curve.points[k].value)}${unit}`}</title>
        </circle>
      ))}
      {layout.axis.map((a) => (
        <text key={a.index} className="curve-tick" x={a.x} y={210} textAnchor={a.anchor}>
          {shortLabel(curve.points[a.index].label)}
        </text>
      ))}
    </svg>
  );
}

export default function TimeCurvePanel({ curve, onClose }: TimeCurvePanelProps) {
  useEscapeCloses(onClose);
  const unit = curve.unit ? ` ${curve.unit}` : '';
  return (
    <aside className="tags-panel curve-panel" aria-label="Time-intensity curve">
      <div className="tags-head curve-head">
        <span>
          <b>Time-intensity curve</b> · ค่าเฉลี่ยใน ROI{curve.unit ? ` (${curve.unit})` : ''}
        </span>
        <button type="button" title="ปิด (Esc)" aria-label="ปิด" onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="tags-body curve-body">
        <div className="curve-title">{curve.title}</div>
        <Chart curve={curve} />
        <table>
          <tbody>
            {curve.points.map((p, k) => (
              <tr key={k}>
                <td>{p.label}</td>
                <td className="value">{`${formatCurveValue(p.value)}${unit}`}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </aside>
  );
}
