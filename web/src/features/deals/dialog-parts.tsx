// Small parts the deal dialogs share.
import * as Switch from "@radix-ui/react-switch";
import { useId } from "react";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";

export function DialogButtons({
  label,
  busy,
  disabled,
  onCancel,
  danger,
}: {
  label: string;
  busy: boolean;
  disabled?: boolean;
  onCancel: () => void;
  danger?: boolean;
}) {
  return (
    <div className="flex flex-wrap justify-end gap-2">
      <Button type="button" variant="ghost" onClick={onCancel}>
        {m.deals_cancel_button()}
      </Button>
      <Button type="submit" variant={danger ? "danger" : "primary"} busy={busy} disabled={disabled}>
        {label}
      </Button>
    </div>
  );
}

/** One choice among a few, as a row of radio buttons. */
export function Choice<T extends string>({
  legend,
  value,
  options,
  onChange,
}: {
  legend: string;
  value: T;
  options: Array<{ value: T; label: string }>;
  onChange: (value: T) => void;
}) {
  return (
    <fieldset className="flex flex-col gap-1 text-sm">
      <legend className="mb-1 font-medium">{legend}</legend>
      <div className="flex flex-wrap gap-2">
        {options.map((o) => (
          <label
            key={o.value}
            className={`cursor-pointer rounded-full border px-3 py-1.5 font-semibold has-[:focus-visible]:ring-2 has-[:focus-visible]:ring-amber-500 ${o.value === value ? "border-amber-500 bg-amber-50 dark:bg-amber-400/10" : "border-zinc-300 dark:border-zinc-700"}`}
          >
            <input type="radio" className="sr-only" checked={o.value === value} onChange={() => onChange(o.value)} />
            {o.label}
          </label>
        ))}
      </div>
    </fieldset>
  );
}

export function Toggle({
  label,
  hint,
  checked,
  onChange,
}: {
  label: string;
  hint?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  const id = useId();
  return (
    <div className="flex items-start gap-3 text-sm">
      <Switch.Root
        id={id}
        checked={checked}
        onCheckedChange={onChange}
        className="relative mt-0.5 h-6 w-10 shrink-0 rounded-full bg-zinc-300 transition data-[state=checked]:bg-amber-500 dark:bg-zinc-700"
      >
        <Switch.Thumb className="block size-5 translate-x-0.5 rounded-full bg-white shadow transition data-[state=checked]:translate-x-[18px]" />
      </Switch.Root>
      <label htmlFor={id} className="flex flex-col">
        <span className="font-medium">{label}</span>
        {hint ? <span className="text-zinc-600 dark:text-zinc-400">{hint}</span> : null}
      </label>
    </div>
  );
}

export function TextArea({
  label,
  value,
  onChange,
  max,
  placeholder,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  max: number;
  placeholder?: string;
}) {
  return (
    <label className="flex flex-col gap-1 text-sm font-medium">
      {label}
      <textarea
        value={value}
        maxLength={max}
        rows={3}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
        className="rounded-lg border border-zinc-300 bg-white px-3 py-2 font-normal dark:border-zinc-700 dark:bg-zinc-900"
      />
    </label>
  );
}
