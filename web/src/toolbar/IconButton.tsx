import type { ButtonHTMLAttributes } from 'react';
import { Icon } from '../icons/Icon';

export interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  icon: string;
  label: string;
}

/** A tool bar button: its icon over its label; every other attribute goes to the button. */
export function IconButton({ icon, label, type = 'button', ...rest }: IconButtonProps) {
  return (
    <button type={type} {...rest}>
      <Icon name={icon} />
      <span>{label}</span>
    </button>
  );
}
