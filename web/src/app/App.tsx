import { windowLabel } from '../shell/bridge';

export const STANDING_NOTICE = 'สำหรับดูประกอบเท่านั้น ไม่ใช้เป็น primary diagnosis';

export function App() {
  return (
    <div className="app" data-window={windowLabel}>
      <main className="stage" />
      <footer className="status-bar">
        <span className="notice">{STANDING_NOTICE}</span>
      </footer>
    </div>
  );
}
