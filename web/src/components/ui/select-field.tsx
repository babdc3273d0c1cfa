import type { ReactNode } from "react";
import { Labeled } from "./labeled";

export const selectClass =
  "w-full min-w-0 rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900";

/** A select with its label above it; the options are the children. */
export function LabeledSelect({
  id,
  label,
  value,
  onChange,
  children,
  disabled,
  className = "flex min-w-0 flex-col gap-1",
  labelClassName,
  selectClassName = `${selectClass} disabled:opacity-60`,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  children: ReactNode;
  disabled?: boolean;
  className?: string;
  labelClassName?: string;
  selectClassName?: string;
}) {
  return (
    <Labeled htmlFor={id} label={label} className={className} labelClassName={labelClassName}>
      <select
        id={id}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
        className={selectClassName}
      >
        {children}
      </select>
    </Labeled>
  );
}

/** A select with its label above it, for forms, from a list of value and label pairs. */
export function SelectField({
  label,
  value,
  onChange,
  options,
  name,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
  options: Array<[string, string]>;
  name: string;
}) {
  return (
    <LabeledSelect
      id={`select-${name}`}
      label={label}
      value={value}
      onChange={onChange}
      selectClassName="w-full min-w-0 rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
    >
      {options.map(([v, l]) => (
        <option key={v} value={v}>
          {l}
        </option>
      ))}
    </LabeledSelect>
  );
}
