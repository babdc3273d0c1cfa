import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { dateOfBirthBody } from "@quorvel/domain";
import { ApiError } from "@/lib/api/client";
import { sessionQueryOptions } from "@/features/session";
import { Button, Field, ErrorText } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { useFirstUseTurn } from "@/lib/first-use";
import { m } from "@/paraglide/messages.js";
import { useDateOfBirthMutation } from "./api";

let dismissedThisPageLoad = false;

export function DateOfBirthPrompt() {
  const { data: session } = useQuery(sessionQueryOptions);
  const [dismissed, setDismissed] = useState(dismissedThisPageLoad);
  const [value, setValue] = useState("");
  const [error, setError] = useState<string | null>(null);
  const save = useDateOfBirthMutation({
    onError: (e) =>
      setError(e instanceof ApiError && e.code === "age_restricted" ? m.dob_too_young() : m.auth_error_generic()),
  });
  const me = session?.me;
  const turn = useFirstUseTurn("birthday", !!me?.user.username && !me.profile?.dateOfBirth && !dismissed);
  if (!turn) return null;
  const dismiss = () => {
    dismissedThisPageLoad = true;
    setDismissed(true);
  };
  return (
    <Modal open title={m.dob_title()} description={m.dob_text()} onClose={dismiss}>
      <form
        className="flex flex-col gap-3"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          const parsed = dateOfBirthBody.safeParse({ dateOfBirth: value });
          if (!parsed.success) return setError(m.dob_invalid());
          setError(null);
          save.mutate(parsed.data.dateOfBirth);
        }}
      >
        <Field
          type="date"
          label={m.dob_field()}
          name="dob"
          value={value}
          onChange={(e) => setValue(e.target.value)}
          max={new Date().toISOString().slice(0, 10)}
        />
        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="flex justify-end gap-2">
          <Button type="button" variant="ghost" onClick={dismiss}>
            {m.dob_later()}
          </Button>
          <Button type="submit" busy={save.isPending}>
            {m.dob_submit()}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
