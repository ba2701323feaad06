/** The statistics status as the native side reports it. */
export interface ImproveStatus {
  answered: boolean;
  on: boolean;
  chosen: boolean;
  day: string | null;
  sent: string | null;
  deletable: boolean;
  deleting: boolean;
  ask: boolean;
  version: string;
  platform: string;
}

/** One monthly report, as previewed and as sent. */
export interface UsageReport {
  action: 'usage';
  client: string;
  counts: Record<string, number>;
  errors: Record<string, number>;
  month: string;
  platform: string;
  version: string;
}
