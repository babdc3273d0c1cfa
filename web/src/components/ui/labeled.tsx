import type { ReactNode } from "react";

/** A form control with its label above it; the control is the child and carries the id. */
export function Labeled({
  htmlFor,
  label,
  className = "flex flex-col gap-1",
  labelClassName = "text-sm font-medium",
  children,
}: {
  htmlFor: string;
  label: string;
  className?: string;
  labelClassName?: string;
  children: ReactNode;
}) {
  return (
    <div className={className}>
      <label htmlFor={htmlFor} className={labelClassName}>
        {label}
      </label>
      {children}
    </div>
  );
}
