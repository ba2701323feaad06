import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reportError } from '../improve/improveClient';

interface State {
  error: unknown;
}

/** The page's last line of defence: a failure while rendering shows the crash screen. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error ?? new Error('unknown') };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo): void {
    reportError(error);
  }

  render(): ReactNode {
    if (!this.state.error) return this.props.children;
    const message = this.state.error instanceof Error ? this.state.error.message : String(this.state.error);
    return (
      <div className="crash" role="alert">
        <h1>โปรแกรมขัดข้อง</h1>
        <p>เกิดข้อผิดพลาดที่ไม่คาดคิด ภาพที่เปิดอยู่ถูกปิด · เส้นวัดที่บันทึกไว้และการตั้งค่ายังอยู่ครบ</p>
        <p className="crash-detail selectable">{message}</p>
        <button type="button" className="on" onClick={() => window.location.reload()}>
          เปิดโปรแกรมใหม่
        </button>
      </div>
    );
  }
}
